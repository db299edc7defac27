/*
 * Supplies the fixed text of a project's readme, written for someone who opens the folder without
 * the application.
 */
#include "velmora/project-manager/lifecycle.hpp"

namespace velmora::project_manager {

// The view refers to a string literal, so it stays valid for the whole run. The pieces join into
// one string, so each must carry its own line break.
std::string_view readme_text() {
  return "This folder is a Velmora writing project.\n"
         "\n"
         "The manuscript files are plain Markdown (.md) files \xE2\x80\x94 you can read and edit\n"
         "them with any text editor.\n"
         "\n"
         "The .velmora/ folder holds snapshots, comments, compile formats and the user\n"
         "dictionary: keep it with the project. The search index is not kept here but\n"
         "on each computer, and Velmora rebuilds it when needed.\n"
         "\n"
         "You can back this folder up with any tool: Dropbox, OneDrive, Google Drive,\n"
         "iCloud, Git, Time Machine, or a simple ZIP. Velmora also creates its own\n"
         "automatic ZIP backups, by default in the \"Velmora backups\" folder beside\n"
         "this one.\n";
}

}  // namespace velmora::project_manager
