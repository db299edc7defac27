// A page's call as the window process receives it: one JSON text {cmd, args, key}, made on the
// main thread and read where the command runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/app/json.hpp"

namespace velmora::shell {

// The text with each half character, an unpaired UTF-16 surrogate escape such as "\ud800" (a
// page's string may hold one; no UTF-8 text can), written as U+FFFD's escape, the character a
// UTF-8 decoder shows in its place. Every other byte is kept.
std::string mend_half_characters(std::string_view json_text);

// How deep a call's arrays and objects may nest. Reading, copying and writing a JSON value
// recurse once per level, and some tens of thousands of levels overflow the stack and end the
// application; our pages nest a dozen levels at most.
inline constexpr std::size_t kMaxCallNesting = 1000;

// Whether the text nests arrays and objects deeper than `limit` (brackets inside strings do not
// count). A plain scan, so that the refusal comes before any parse.
bool nested_deeper_than(std::string_view json_text, std::size_t limit);

// A long text argument read from the page's value itself, not through the call's JSON text:
// making a long save's text JSON held the window's main thread, and the key events and frames
// queued behind it, for milliseconds. Its key stays in the JSON text with null.
struct LiftedText {
  std::vector<std::string> path;  // the keys from the arguments down to the text
  std::string text;               // UTF-8
};

// How deep under the arguments long texts are looked for: a command's own arguments may sit in
// one object ({"args": {"body": …}}).
inline constexpr std::size_t kLiftedTextDepth = 2;

// Texts shorter than this, in UTF-16 code units, go through the JSON text.
inline constexpr std::size_t kLiftedTextMin = 4096;

// How many UTF-16 code units the UTF-8 text holds. A conversion that stopped at half a character
// gives fewer than the page's string has; that text goes through the JSON text instead.
std::size_t utf16_length(std::string_view utf8);

// The call's arguments: the message's "args", else an empty object, with the lifted texts put back
// where they were. A half character in any text reads as U+FFFD rather than failing the whole call.
app::Json call_arguments(std::string_view message_text, std::vector<LiftedText> lifted = {});

}  // namespace velmora::shell
