// The runtime's blocking pool as the command layer's SpawnBlocking.
#pragma once

#include <functional>
#include <utility>

#include "velmora/app/app.hpp"
#include "velmora/command-api/statistics.hpp"

namespace velmora::app {

inline command_api::SpawnBlocking blocking_pool(const AppHandle& app) {
  return [app](std::function<void()> task) { app->runtime().spawn_blocking(std::move(task)); };
}

}  // namespace velmora::app
