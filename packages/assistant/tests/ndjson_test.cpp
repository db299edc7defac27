// The pull's progress lines arrive in arbitrary chunks: every split of a stream gives the same
// lines, and the same progress.
#include <gtest/gtest.h>

#include "velmora/assistant/ndjson.hpp"
#include "velmora/assistant/ollama.hpp"

namespace velmora::assistant {
namespace {

// Holds the awkward cases at once: a line ended by CR LF, an empty line, and a last line without a
// newline, which comes out only through finish().
const std::string kStream =
    "{\"status\":\"pulling manifest\"}\n"
    "{\"status\":\"pulling 6e4c\",\"digest\":\"sha256:6e4c\",\"total\":1100000000,\"completed\":524288}\r\n"
    "\n"
    "{\"status\":\"pulling 6e4c\",\"total\":1100000000,\"completed\":1100000000}\n"
    "{\"status\":\"success\"}";

// Runs one assembler over the chunks in order. The lines are copied into strings, since a view
// passed to the callback need not outlive the call.
std::vector<std::string> lines_of(const std::vector<std::string_view>& chunks) {
  std::vector<std::string> lines;
  LineAssembler assembler;
  const auto keep = [&](std::string_view line) { lines.emplace_back(line); };
  for (auto chunk : chunks) assembler.feed(chunk, keep);
  assembler.finish(keep);
  return lines;
}

TEST(LineAssembler, EverySplitGivesTheSameLines) {
  const std::vector<std::string> whole = lines_of({kStream});
  // Five lines in the text, but the empty one is not reported.
  ASSERT_EQ(whole.size(), 4u);
  // The carriage return before the newline is gone.
  EXPECT_EQ(whole[1], "{\"status\":\"pulling 6e4c\",\"digest\":\"sha256:6e4c\",\"total\":1100000000,\"completed\":524288}");
  const std::string_view s = kStream;
  // Both ends are included, so an empty first chunk and an empty last chunk are tried as well.
  for (std::size_t a = 0; a <= s.size(); ++a) {
    EXPECT_EQ(lines_of({s.substr(0, a), s.substr(a)}), whole) << "split at " << a;
    // The second cut moves in steps of 7 to keep the number of three-way splits down; starting at
    // b = a gives an empty chunk in the middle.
    for (std::size_t b = a; b <= s.size(); b += 7) {
      ASSERT_EQ(lines_of({s.substr(0, a), s.substr(a, b - a), s.substr(b)}), whole) << "split at " << a << ", " << b;
    }
  }
  std::vector<std::string_view> bytes;
  // The hardest split, one byte per chunk, so the CR and its LF always arrive apart.
  for (std::size_t i = 0; i < s.size(); ++i) bytes.push_back(s.substr(i, 1));
  EXPECT_EQ(lines_of(bytes), whole);
}

TEST(LineAssembler, AnOverlongLineIsDroppedAndTheNextKept) {
  // With a limit of 16, {"a":1} fits with its 7 characters. The digits reach 10, then 20, then 24
  // before their newline, so that line is dropped; the newline ends the dropping and {"b":2} in
  // the same chunk is kept.
  LineAssembler assembler(16);
  std::vector<std::string> lines;
  const auto keep = [&](std::string_view line) { lines.emplace_back(line); };
  assembler.feed("{\"a\":1}\n0123456789", keep);
  assembler.feed("0123456789", keep);
  assembler.feed("0123\n{\"b\":2}\n", keep);
  assembler.finish(keep);
  EXPECT_EQ(lines, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));
}

TEST(PullLines, ProgressAndEnd) {
  struct Case {
    std::string line;
    std::optional<AssistantStatus> progress;
    bool success;
    std::optional<std::string> error = std::nullopt;
  };
  // The two counts are treated differently: a total of -1 only makes the total unknown, while a
  // completed of -4 or 4.5 gives no progress at all. An array or text that is not JSON gives an
  // empty result, neither progress nor success nor error, so a stray line does not end a pull.
  const Case cases[] = {
      {R"({"status":"pulling 6e4c","total":100,"completed":40})", AssistantStatus::downloading(40, 100), false},
      {R"({"status":"pulling 6e4c","completed":40})", AssistantStatus::downloading(40, std::nullopt), false},
      {R"({"status":"pulling","total":-1,"completed":40})", AssistantStatus::downloading(40, std::nullopt), false},
      {R"({"status":"pulling","total":100,"completed":-4})", std::nullopt, false},
      {R"({"status":"pulling","completed":4.5})", std::nullopt, false},
      {R"({"status":"verifying sha256 digest"})", std::nullopt, false},
      {R"({"status":"success"})", std::nullopt, true},
      {R"({"error":"pull model manifest: file does not exist"})", std::nullopt, false,
       "pull model manifest: file does not exist"},
      {R"([1,2])", std::nullopt, false},
      {R"(not json)", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const PullLine read = read_pull_line(c.line);
    EXPECT_EQ(read.progress, c.progress) << c.line;
    EXPECT_EQ(read.success, c.success) << c.line;
    EXPECT_EQ(read.error, c.error) << c.line;
  }
}

}  // namespace
}  // namespace velmora::assistant
