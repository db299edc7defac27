// Showing a folder of the application in the desktop's file viewer (reveal_log_dir): the folder
// made when missing, then `viewer folder` started without waiting. Thread-safe; a detached
// thread reaps the viewer when it ends.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace velmora::command_api {

// The error of starting the viewer (found on PATH), or none. A folder that cannot be made is
// left for the viewer to report.
std::error_code reveal_folder(const std::string& viewer, const std::filesystem::path& folder);

}  // namespace velmora::command_api
