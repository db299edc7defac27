// The scheduled backup of the open project, started once by the start-up sequence. The handle
// keeps the application and the scheduler's thread; dropping it stops the thread.
#pragma once

#include <memory>

#include "velmora/app/app.hpp"

namespace velmora::app {

std::shared_ptr<void> start_scheduled_backup(const AppHandle& app);

}  // namespace velmora::app
