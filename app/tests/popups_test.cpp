// Popup windows without a display: labels and URLs, the saved rectangle and the monitor test,
// the open routine against a recording window shell, and what a popup's end leaves behind.
#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/app/commands/popups.hpp"
#include "velmora/app/settings.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;

class RecordingPopups final : public PopupControl {
 public:
  std::expected<bool, std::string> focus(const std::string& label) override {
    focused.push_back(label);
    if (stale_focus > 0) {
      --stale_focus;
      return false;
    }
    for (const auto& s : opened) {
      if (s.label == label) return true;
    }
    return false;
  }
  std::expected<void, std::string> open(const PopupWindowSpec& request) override {
    if (fail) return std::unexpected(std::string("no display"));
    for (const auto& s : opened) {
      if (s.label == request.label) return std::unexpected("could not create the window " + request.label);
    }
    opened.push_back(request);
    return {};
  }
  std::vector<MonitorRect> monitors() override { return screens; }
  std::vector<PopupWindowSpec> opened;
  std::vector<std::string> focused;
  std::vector<MonitorRect> screens{{0, 0, 1920, 1080}};
  bool fail = false;
  // Focus calls answered as before another call built the window (two opens at once).
  int stale_focus = 0;
};

struct PopupApp {
  std::shared_ptr<RecordingPopups> popups = std::make_shared<RecordingPopups>();
  TestApp t{[this](CommandRegistry& r) {
    register_all_commands(r);
    register_popup_commands(r, popups);
  }};
  Reply open(const char* command, const std::string& project, const std::string& path) {
    return t.call(command, {{"projectId", project}, {"path", path}});
  }
};

TEST(Popups, LabelsAndUrlsSayKindProjectAndPath) {
  const std::string a = popup_label(kDocumentPopup, "01PROJECTA", "Draft/Chapter 1.md");
  EXPECT_EQ(a.substr(0, 4), "doc-");
  EXPECT_EQ(a.size(), 16u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef", 4), std::string::npos);
  // Another kind, another project: another window.
  EXPECT_NE(popup_label(kDocumentPopup, "01PROJECTB", "Draft/Chapter 1.md"), a);
  EXPECT_EQ(popup_label(kNotesPopup, "01PROJECTA", "Draft/Chapter 1.md").substr(0, 6), "notes-");
  EXPECT_EQ(popup_label(kEntryPopup, "01PROJECTA", "x").substr(0, 6), "entry-");
  EXPECT_EQ(popup_url(kDocumentPopup, "id%41", "Draft/Á b.md"),
            "index.html#/popup/document?projectId=id%2541&path=Draft%2F%C3%81%20b.md");
  EXPECT_EQ(percent_encode("Az09-._~ /"), "Az09-._~%20%2F");
  EXPECT_EQ(popup_title(kNotesPopup, "Draft/One.md"), "Notes — Draft/One.md");
  EXPECT_EQ(popup_title(kDocumentPopup, "Draft/One.md"), "Draft/One.md");
}

TEST(Popups, SavedRectanglesAreReadInBothFormsOrNotAtAll) {
  struct Case {
    Json value;
    std::optional<std::array<double, 4>> want;
  };
  const std::vector<Case> cases{
      {Json{{"h", 600}, {"w", 800}, {"x", 100}, {"y", 50}, {"extra", true}}, std::array<double, 4>{100, 50, 800, 600}},
      {Json::array({100, 50, 800, 600}), std::array<double, 4>{100, 50, 800, 600}},
      {Json::array({100, 50, 800}), std::nullopt},
      {Json::array({100, 50, 800, 600, 1}), std::nullopt},
      {Json{{"x", 1}, {"y", 2}, {"w", 3}}, std::nullopt},
      {Json{{"x", "1"}, {"y", 2}, {"w", 3}, {"h", 4}}, std::nullopt},
      {Json("100,50,800,600"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto g = read_geometry(c.value);
    ASSERT_EQ(g.has_value(), c.want.has_value());
    if (g) {
      EXPECT_EQ((std::array<double, 4>{g->x, g->y, g->width, g->height}), *c.want);
    }
  }
  EXPECT_EQ(write_geometry({1, 2, 3, 4}).dump(), R"({"x":1.0,"y":2.0,"w":3.0,"h":4.0})");
}

TEST(Popups, ARectangleIsUsableWithHalfOnAMonitorOrItsTopStripOnOne) {
  const std::vector<MonitorRect> one{{0, 0, 1000, 800}};
  const std::vector<MonitorRect> two{{0, 0, 1000, 800}, {1000, 0, 1000, 800}};
  struct Case {
    const char* what;
    Geometry g;
    std::vector<MonitorRect> monitors;
    bool usable;
  };
  const std::vector<Case> cases{
      {"inside", {100, 100, 400, 300}, one, true},
      {"half off the right edge", {800, 100, 400, 300}, one, true},
      {"mostly below, its title strip on screen", {100, 700, 400, 300}, one, true},
      {"mostly above, top strip off screen", {100, -290, 400, 300}, one, false},
      {"on a monitor no longer attached", {2500, 100, 400, 300}, one, false},
      {"across two monitors", {900, 100, 400, 300}, two, true},
      {"zero width", {100, 100, 0, 300}, one, false},
      {"negative height", {100, 100, 400, -10}, one, false},
      {"no monitor listed", {99999, 99999, 0, 0}, {}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_geometry_usable(c.g, c.monitors), c.usable) << c.what;
}

TEST(Popups, OpeningFocusesAnOpenOneOrBuildsOneWithTheSavedSizeRaisedToTheMinimum) {
  PopupApp p;
  save_setting(*p.t.app, "popupGeometry", Json{{"notes", Json{{"x", 50}, {"y", 60}, {"w", 200}, {"h", 100}}},
                                               {"document", Json{{"x", 5000}, {"y", 60}, {"w", 1000}, {"h", 900}}}});
  EXPECT_TRUE(p.open("open_notes_window", "P1", "Draft/One.md").ok);
  ASSERT_EQ(p.popups->opened.size(), 1u);
  const PopupWindowSpec& notes = p.popups->opened[0];
  EXPECT_EQ(notes.title, "Notes — Draft/One.md");
  EXPECT_EQ(std::pair(notes.width, notes.height), std::pair(320, 240));
  EXPECT_EQ(notes.position, (std::pair<double, double>{50, 60}));
  EXPECT_EQ(notes.url, popup_url(kNotesPopup, "P1", "Draft/One.md"));

  // A saved place on a monitor that has gone: its size, the shell's placement.
  EXPECT_TRUE(p.open("open_document_window", "P1", "Draft/One.md").ok);
  const PopupWindowSpec& doc = p.popups->opened[1];
  EXPECT_EQ(std::pair(doc.width, doc.height), std::pair(1000, 900));
  EXPECT_FALSE(doc.position.has_value());

  // The same kind and path again: the first is focused, nothing new is built.
  EXPECT_TRUE(p.open("open_document_window", "P1", "Draft/One.md").ok);
  EXPECT_EQ(p.popups->opened.size(), 2u);
  EXPECT_EQ(p.t.app->state<PopupWindowsState>().labels->lock_ignoring_poison()->size(), 2u);

  // Two opens at once (a double click): the second finds no window, then cannot build the
  // one the first built. It focuses that one instead of failing.
  p.popups->stale_focus = 1;
  EXPECT_TRUE(p.open("open_document_window", "P1", "Draft/One.md").ok);
  EXPECT_EQ(p.popups->opened.size(), 2u);

  // Nothing saved: the kind's default size, no position.
  EXPECT_TRUE(p.open("open_entry_window", "P1", "StoryBible/Ann.md").ok);
  EXPECT_EQ(std::pair(p.popups->opened[2].width, p.popups->opened[2].height), std::pair(720, 680));
  EXPECT_FALSE(p.popups->opened[2].position.has_value());

  p.popups->fail = true;
  auto failed = p.open("open_entry_window", "P1", "StoryBible/Bo.md");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, (Json{{"kind", "internal"}, {"message", "no display"}}));
  p.popups->fail = false;
  p.t.app->state<PopupGeometryCache>().by_kind->poison_for_test();
  auto poisoned = p.open("open_notes_window", "P1", "Draft/Two.md");
  EXPECT_FALSE(poisoned.ok);
  EXPECT_EQ(poisoned.value, (Json{{"kind", "internal"}, {"message", "internal state lock poisoned"}}));
}

// A rectangle saved on a larger screen, or a damaged setting: the window fits the largest
// monitor (or what a window can be when none is listed), never below the kind's minimum.
TEST(Popups, ASavedSizeLargerThanTheMonitorsIsCutToFit) {
  struct Case {
    double w, h;
    std::vector<MonitorRect> screens;
    std::pair<int, int> want;
  };
  const std::vector<MonitorRect> two{{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
  const std::vector<Case> cases{
      {40000, 40000, {{0, 0, 1920, 1080}}, {1920, 1080}},
      {1e12, 1e300, {{0, 0, 1920, 1080}}, {1920, 1080}},
      {3000, 1200, two, {2560, 1200}},
      {1000, 900, {{0, 0, 800, 300}}, {800, 360}},
      {40000, 40000, {}, {32767, 32767}},
  };
  for (const Case& c : cases) {
    PopupApp p;
    p.popups->screens = c.screens;
    save_setting(*p.t.app, "popupGeometry", Json{{"document", Json{{"x", 10}, {"y", 10}, {"w", c.w}, {"h", c.h}}}});
    ASSERT_TRUE(p.open("open_document_window", "P1", "One.md").ok);
    ASSERT_EQ(p.popups->opened.size(), 1u);
    EXPECT_EQ(std::pair(p.popups->opened[0].width, p.popups->opened[0].height), c.want) << c.w << " x " << c.h;
  }
}

TEST(Popups, AClosingPopupPersistsItsKindsRectangleAndAnnouncesDocumentsAndEntries) {
  PopupApp p;
  App& app = *p.t.app;
  // Only moved: the moved place with the kind's default size.
  popup_moved(app, kDocumentPopup, 240, 120, 2.0);
  popup_destroyed(app, kDocumentPopup, "doc-x", "Draft/One.md");
  EXPECT_EQ(read_setting(app, "popupGeometry"),
            (Json{{"document", Json{{"x", 120.0}, {"y", 60.0}, {"w", 820.0}, {"h", 720.0}}}}));
  const auto events = p.t.events->events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "popup-closed");
  EXPECT_EQ(events.back().payload, (Json{{"kind", "document"}, {"path", "Draft/One.md"}}));

  // Notes: persisted, not announced.
  popup_resized(app, kNotesPopup, 500, 300, 1.0);
  const auto before = p.t.events->events().size();
  popup_destroyed(app, kNotesPopup, "notes-x", "Draft/One.md");
  EXPECT_EQ(p.t.events->events().size(), before);
  EXPECT_EQ((*read_setting(app, "popupGeometry"))["notes"], (Json{{"x", 0.0}, {"y", 0.0}, {"w", 500.0}, {"h", 300.0}}));

  // A setting that is not an object stays as it is.
  save_setting(app, "popupGeometry", Json("kept"));
  popup_destroyed(app, kNotesPopup, "notes-x", "Draft/One.md");
  EXPECT_EQ(read_setting(app, "popupGeometry"), Json("kept"));
}

}  // namespace
}  // namespace velmora::app
