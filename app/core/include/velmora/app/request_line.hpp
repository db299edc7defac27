// A call that arrives as one line of JSON text, {"id": …, "cmd": "name", "args": {…}} (or
// "bytes": base64 text for a raw byte payload, "window": a window label): the headless host's
// input, and the agent endpoint's later. The line is read by the strict JSON layer, so its
// nesting is bounded (util_io::json::max_depth: a hostile line cannot exhaust the stack), its
// text must be UTF-8, and a key given twice inside the arguments is kept for the argument
// reader to refuse ("duplicate field"). Pure functions; safe from any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "velmora/app/json.hpp"
#include "velmora/app/reply.hpp"
#include "velmora/util-io/json_value.hpp"

namespace velmora::app {

struct RequestLine {
  Json id;  // null when the line has none
  std::string cmd;
  std::string window_label = "main";
  Payload payload;
};

// A line that is no call: the reply's text ("invalid request line: …") and the line's id when
// one could be read (else null).
struct RequestLineError {
  Json id;
  std::string message;
};

std::expected<RequestLine, RequestLineError> parse_request_line(std::string_view line);

// The arguments of a call as the strict reader read them: the JSON value of the payload, and
// for each top-level key whose value holds a key twice (at any depth), the reader's fault
// ("duplicate field `k` at line L column C").
Payload payload_from_strict(const util_io::json::Value& args);

}  // namespace velmora::app
