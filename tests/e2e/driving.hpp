// What the e2e suites do to the page and its files, in one place: the waits (every one polls
// with a limit), finding, clicking and typing into elements, reading the editor, calling a
// command through the page's bridge, screenshots into VELMORA_E2E_ARTEFACTS. A suite's fixture
// derives from Driving and names the driver of its session.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "webdriver.hpp"

namespace velmora::e2e {

// How long a wait polls by default: generous, for a loaded machine.
inline constexpr std::chrono::milliseconds kWaitLimit{15'000};

// WebDriver's codes for keys held or pressed (the actions API and element typing).
inline constexpr const char* kCtrl = "\xEE\x80\x89";   // U+E009
inline constexpr const char* kShift = "\xEE\x80\x88";  // U+E008
inline constexpr const char* kEnter = "\xEE\x80\x87";      // U+E007
inline constexpr const char* kBackspace = "\xEE\x80\x83";  // U+E003
inline constexpr const char* kTab = "\xEE\x80\x84";        // U+E004
inline constexpr const char* kEscape = "\xEE\x80\x8C";     // U+E00C
inline constexpr const char* kSpace = "\xEE\x80\x8D";      // U+E00D
inline constexpr const char* kEnd = "\xEE\x80\x90";        // U+E010
inline constexpr const char* kArrowUp = "\xEE\x80\x93";    // U+E013
inline constexpr const char* kArrowDown = "\xEE\x80\x95";  // U+E015
inline constexpr const char* kDelete = "\xEE\x80\x97";     // U+E017
inline constexpr const char* kF2 = "\xEE\x80\xB2";         // U+E032
inline constexpr const char* kF10 = "\xEE\x80\xBA";        // U+E03A

std::string read_text(const std::filesystem::path& p);
// The file replaced by `text`, its folder made first.
void write_text(const std::filesystem::path& p, const std::string& text);
// The grammar stand-in's jar installed in the application-data folder `data` as LanguageTool
// 6.6 run by the system's java, as an install would leave it.
void install_languagetool_stand_in(const std::filesystem::path& data, const std::filesystem::path& jar);
std::string base64_decode(const std::string& in);
// A document file's body: what follows its front matter; empty without one.
std::string body_of(const std::string& file);
// A document file's front matter with the blank line that closes it, ready for a new body;
// empty without one.
std::string head_of(const std::string& file);

// A shell command's output, its trailing blanks cut; every call is bounded by `timeout 10`.
std::string run(const std::string& command);
// Whether the process `pid` runs (not ended, nor ended and waiting to be reaped by its parent).
bool running(const std::string& pid);
// How many lines of the logs of the application with this data folder hold `text`.
int log_lines(const std::filesystem::path& data, std::string_view text);
// How many times the application with this data folder has started: each start logs where it
// logs to.
int launches(const std::filesystem::path& data);

// {ok, value | error} of a command called through the bridge of the page `driver` drives.
Json invoke_on(WebDriver& driver, const std::string& name, const Json& args = Json::object());

// Waits until `probe` holds, at most `limit`; asked once more when the limit is reached.
template <typename Probe>
bool eventually(Probe probe, std::chrono::milliseconds limit = kWaitLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (probe()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return probe();
}

// The first visible X window whose title is exactly `title`, waiting for it at most `limit`;
// empty when none came.
std::string window_named(const std::string& title, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Whether `file` holds `text`, waiting for it at most `limit`.
bool file_holds(const std::filesystem::path& file, const std::string& text,
                std::chrono::milliseconds limit = std::chrono::seconds(10));
// `text` typed through X11 at the end of the popup window `popup`'s document until `file` holds
// it (the popup's page may still be loading its document when the first keys arrive).
bool type_in_popup(const std::string& popup, const std::string& text, const std::filesystem::path& file);

class Driving : public ::testing::Test {
 protected:
  virtual WebDriver& driver() = 0;

  // Polls `script` (a sync script) until it returns something truthy; the last value otherwise.
  Json wait_for(const std::string& script, std::chrono::milliseconds limit = kWaitLimit, const Json& args = Json::array());
  bool shown(const std::string& css, std::chrono::milliseconds limit = kWaitLimit);
  bool gone(const std::string& css, std::chrono::milliseconds limit = kWaitLimit);
  // The element's id, looked for up to 10 s; throws when it never appears.
  std::string element(const std::string& css);
  void click(const std::string& css);
  void type(const std::string& css, const std::string& text);
  void clear(const std::string& css);
  // A key pressed where the focus is, with modifiers held, through the actions API, every key
  // released after it.
  void press(const std::string& key, const std::vector<std::string>& modifiers = {});
  // The same in the element `css`, focused first.
  void chord(const std::string& css, const std::vector<std::string>& modifiers, const std::string& key);
  // Sets a form field's value as typing would, for inputs WebDriver cannot type into (colour).
  void set_value(const std::string& css, const std::string& value);
  // The interface language, through the settings' select.
  void set_locale(const std::string& locale);
  // A new project named `name` (in `language` when given) made from the home screen; false
  // when its name never came up.
  bool create_project(const std::string& name, const std::string& language = "");
  // A new document of the open project opened in the editor, empty and ready for typing (its
  // editable state in place); answers its ULID, empty when it never appeared or never opened.
  std::string open_new_document();
  // Empty when there is no such element.
  std::string text_of(const std::string& css);
  std::string attribute(const std::string& css, const std::string& name);
  bool wait_saved();
  // The editor's whole text as CodeMirror holds it, and its selected text; empty without one.
  std::string editor_text();
  // Replaces the editor's whole text with `text` and, after it, what the page script `then`
  // makes (text C++ cannot hold, such as half a character), as one edit of the writer's.
  void set_editor_text(const std::string& text, std::string_view then = "''");
  std::string editor_selection();
  // {ok, value | error} of an application or plugin command called through the page's bridge.
  Json invoke(const std::string& name, const Json& args = Json::object());
  // The document's or folder's path in the project folder as the binder lists it, or "".
  std::string disk_path_of(const std::string& ulid);
  // The page as shown now, into VELMORA_E2E_ARTEFACTS/<name>.png.
  void screenshot(const std::string& name);
  // Returns once two frames (and a moment) have passed: layout, resize observers and paint caught up.
  void next_frames();
};

}  // namespace velmora::e2e
