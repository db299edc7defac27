// Each feature file defines one register_<feature>_commands; add its declaration and its call
// here (docs/commands.md). Every command of the table without a body answers "not available yet".
#include "velmora/app/commands/register_all.hpp"

namespace velmora::app {

// These functions are declared here and defined in their feature files, so name and signature must
// agree or the link fails. A declaration without a call below compiles quietly and leaves that
// feature's commands without a body.
void register_dispatcher_commands(CommandRegistry& registry);
void register_log_commands(CommandRegistry& registry);
void register_run_event_commands(CommandRegistry& registry);
void register_project_commands(CommandRegistry& registry);
// Easily confused with register_project_meta_commands: this one registers set_project_meta, the
// other get_project_meta.
void register_project_metadata_commands(CommandRegistry& registry);
void register_tour_commands(CommandRegistry& registry);
void register_binder_commands(CommandRegistry& registry);
void register_document_commands(CommandRegistry& registry);
void register_project_meta_commands(CommandRegistry& registry);
void register_search_commands(CommandRegistry& registry);
void register_comment_commands(CommandRegistry& registry);
void register_statistics_commands(CommandRegistry& registry);
void register_snapshot_commands(CommandRegistry& registry);
void register_backup_commands(CommandRegistry& registry);
void register_import_commands(CommandRegistry& registry);
void register_mcp_commands(CommandRegistry& registry);
void register_writing_aids_commands(CommandRegistry& registry);
void register_spelling_commands(CommandRegistry& registry);
void register_background_commands(CommandRegistry& registry);
void register_fonts_commands(CommandRegistry& registry);
void register_assistant_commands(CommandRegistry& registry);
void register_rclone_commands(CommandRegistry& registry);
void register_languagetool_commands(CommandRegistry& registry);
void register_story_bible_commands(CommandRegistry& registry);
void register_rhyme_commands(CommandRegistry& registry);
void register_pos_commands(CommandRegistry& registry);

// Fills one registry by passing it to each feature in turn. The calls do not follow the order of
// the declarations, so compare the two lists by name when adding or removing one. The menu and
// popup registrations are not among them: they also need a shared window control, which this
// function does not receive.
void register_all_commands(CommandRegistry& registry) {
  register_dispatcher_commands(registry);
  register_log_commands(registry);
  register_run_event_commands(registry);
  register_project_commands(registry);
  register_tour_commands(registry);
  register_binder_commands(registry);
  register_document_commands(registry);
  register_project_meta_commands(registry);
  register_search_commands(registry);
  register_comment_commands(registry);
  register_statistics_commands(registry);
  // Registers the writing half of the project settings; the reading half is registered a few calls
  // above.
  register_project_metadata_commands(registry);
  register_snapshot_commands(registry);
  register_backup_commands(registry);
  register_import_commands(registry);
  register_mcp_commands(registry);
  register_writing_aids_commands(registry);
  register_spelling_commands(registry);
  register_background_commands(registry);
  register_fonts_commands(registry);
  register_assistant_commands(registry);
  register_rclone_commands(registry);
  register_languagetool_commands(registry);
  register_story_bible_commands(registry);
  register_rhyme_commands(registry);
  // Brings in the part-of-speech commands, among them the deferred pos_tag_batch, through the same
  // registry as the immediate ones.
  register_pos_commands(registry);
}

}  // namespace velmora::app
