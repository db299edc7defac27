// How many of the shared pool's threads a loop over project files takes: reading, hashing and
// parsing files touch nothing shared, and a few threads hide a cold cache's latency, but a small
// project is not worth waking them for.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>

namespace velmora::project_manager::detail {

inline std::size_t file_workers(std::size_t files) {
  constexpr std::size_t kFilesPerWorker = 32;
  constexpr std::size_t kMostWorkers = 8;
  return std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), kMostWorkers,
                                (files + kFilesPerWorker - 1) / kFilesPerWorker});
}

}  // namespace velmora::project_manager::detail
