// What the corpus benchmarks share: quiet logs, wall-clock timing, order statistics, generating
// the corpus with its failure reported, and a main that runs in a generated project folder that
// it removes afterwards. Single-threaded helpers for benchmark programs only.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "generate_project.hpp"

namespace velmora::bench_support {

using Clock = std::chrono::steady_clock;

// Log lines would cost time inside the measured steps and clutter the report.
void silence_logs();

double seconds_since(Clock::time_point start);
double ms_since(Clock::time_point start);

// The value at rank round(p * (n - 1)) of the sorted values; `values` is not empty.
double percentile(std::vector<double> values, double p);
// The value at rank n / 2 of the sorted values (the upper one of an even count).
double median(std::vector<double> values);

// The generated project, or nothing after "generating the project failed: {}" on stderr.
std::optional<bench_corpus::GeneratedProject> generate_corpus(const std::filesystem::path& root);

// Runs `run` on the project folder given as the only argument (kept), else on
// "The Lantern Keeper.velmora" in a new temporary folder named after `temp_prefix` (removed).
int run_in_project_folder(int argc, char** argv, std::string_view temp_prefix,
                          int (*run)(const std::filesystem::path& root, bool generated_here));

}  // namespace velmora::bench_support
