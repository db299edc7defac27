#include "bench_support.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "velmora/util-io/log.hpp"

namespace velmora::bench_support {

namespace fs = std::filesystem;

namespace {

class NullSink : public util_io::LogSink {
 public:
  void write(const util_io::LogRecord&) override {}
};

}  // namespace

void silence_logs() { util_io::set_log_sink(std::make_shared<NullSink>()); }

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::optional<bench_corpus::GeneratedProject> generate_corpus(const fs::path& root) {
  auto project = bench_corpus::generate_project(root);
  if (!project) {
    fmt::print(stderr, "generating the project failed: {}\n", project.error());
    return std::nullopt;
  }
  return std::move(*project);
}

int run_in_project_folder(int argc, char** argv, std::string_view temp_prefix,
                          int (*run)(const fs::path& root, bool generated_here)) {
  if (argc > 1) return run(fs::absolute(argv[1]), false);
  const fs::path root = fs::temp_directory_path() /
                        fmt::format("{}-{}", temp_prefix, Clock::now().time_since_epoch().count()) /
                        "The Lantern Keeper.velmora";
  const int status = run(root, true);
  fs::remove_all(root.parent_path());
  return status;
}

}  // namespace velmora::bench_support
