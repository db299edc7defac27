// The project a corpus benchmark measures: the folder named by its first argument (an existing
// project, e.g. one made by velmora-corpus at another scale), else the default generated project.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmora::bench_corpus {

// Runs `run` on the project folder given as the first argument, which the benchmark leaves as it
// found it unless its header says otherwise, else on the default project generated into the
// scratch folder. `scratch` holds whatever else the benchmark writes (caches, indexes); it is
// removed afterwards with the generated project. Answers run's status, 1 when generating failed.
int run_on_project(int argc, char** argv, std::string_view name,
                   int (*run)(const std::filesystem::path& root, const std::filesystem::path& scratch));

}  // namespace velmora::bench_corpus
