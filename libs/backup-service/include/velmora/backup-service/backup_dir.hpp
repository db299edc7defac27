// Where a project's backups go: a folder named after the project inside the per-machine
// override, else the application's default parent, else "Velmora backups" beside the project;
// a folder whose manifest names another project is passed over for "<name> (2)", "(3)", ….
// Stateless; nothing is created here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::backup_service {

// The project name with / \ : * ? " < > | and NUL as blanks, white space runs collapsed to one
// space and trimmed; "Project" when nothing is left.
std::string backup_folder_name(std::string_view project_name);

std::filesystem::path default_backup_dir(const std::filesystem::path& project_root, std::string_view project_name,
                                         const std::filesystem::path& override_dir,
                                         const std::filesystem::path& default_parent);

// The candidate when it is free, inside the project, unclaimed or claimed by `root_text`;
// otherwise the first numbered sibling that does not exist or that `root_text` claims.
std::filesystem::path resolve_backup_dir(const std::filesystem::path& candidate, const std::string& root_text);

}  // namespace velmora::backup_service
