// Small pieces both reliability harnesses share: options from the command line, a scratch
// folder, document bodies that are easy to tell apart, and the command calls whose replies
// keep the project model in step.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "invoke_child.hpp"
#include "project_check.hpp"

namespace velmora::reliability {

struct Options {
  std::filesystem::path invoke;  // velmora-invoke
  int rounds = 10;               // kills, or outside edits
  int seconds = 60;              // a bound on the whole run
  std::uint64_t seed = 0;        // 0: from the clock
  bool keep = false;             // keep the scratch folder
};

// --invoke PATH --rounds N --seconds S --seed X --keep
Options parse_options(int argc, char** argv);

// A new folder under the temporary directory, removed on destruction unless kept.
class Scratch {
 public:
  explicit Scratch(std::string_view prefix, bool keep);
  ~Scratch();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool keep_;
};

// A body that names its document and its save, padded to about `size` bytes in paragraphs.
std::string make_body(std::string_view ulid, std::uint64_t save, std::size_t size, std::mt19937_64& rng);

// Commands whose body is not there yet answer this; such operations are left out of a run.
bool is_unavailable(const Reply& reply);

std::string reply_text(const std::optional<Reply>& reply);

Json write_args(const DocumentModel& doc, const std::string& body, const std::string& expected_hash);

// The checker's own library calls log through the process sink: keep warnings and errors only.
void quiet_library_logging();

// Re-reads the binder and every document the model holds from the open project: paths from
// list_binder, then each document's body (held to the model: the saved or the in-flight body)
// and hash. Answers the faults found.
std::vector<std::string> resync_model(InvokeChild& child, ProjectModel& model);

}  // namespace velmora::reliability
