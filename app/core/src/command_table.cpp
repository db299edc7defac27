/*
 * Holds the fixed list of commands the interface can call and finds a row by name. The rows are
 * built on first use and never change afterwards; a second list of pointers, sorted for searching,
 * is built from them on the first lookup. command_table exposes the rows in written order, and
 * find_command searches the sorted pointers. Both hand out references to the same rows, so a row's
 * address identifies a command for as long as the process runs normally. The command registry
 * checks bodies against these rows, and the argument checks read a row's name and error style.
 */
#include "velmora/app/command_table.hpp"

#include <algorithm>

namespace velmora::app {

namespace {

// A row gives the command's name, its argument keys, how it is run, the form of its errors and the
// group that owns it. The number of keys must equal the number of arguments its body reads, or
// registration aborts: `list_binder` needs a body with none, `move_node` one with three. A command
// whose input is a single structure lists one key, `args`, and counts as one argument however many
// members the structure has. A new command needs its row before its body can be registered; a row
// without a body is reported as unavailable.
std::vector<CommandSpec> make_table() {
  // Keys are matched against the payload's member names by exact spelling, and their endings also
  // decide whether a value is searched for NUL bytes: `destPath` and `localDest` are, `ulid` is
  // not. The queued rows are those that create, open, list or delete projects and read or write
  // project metadata, all in the application shell. The plain_text rows are there too; a refused
  // path for `delete_tour_demo_project` is therefore a bare string, whereas `open_project_cmd`
  // answers with a CommandError. `menu_set_locale` takes `lang` followed by the same fourteen
  // keys, in the same order, as `menu_set_highlight_checks`.
  return {
    // Core commands
    {"add_comment_reply_cmd", {"nodeUlid", "commentId", "text", "author", "at"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"create_comment_cmd", {"nodeUlid", "commentId", "quote", "text", "author", "at"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"create_node", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"delete_comment_cmd", {"nodeUlid", "commentId"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"delete_node_permanent", {"ulid"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"duplicate_node_cmd", {"srcUlid", "targetParentUlid", "locale"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"home_project_quick_stats_cmd", {"path"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"list_binder", {}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"list_binder_meta", {}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"list_comments_cmd", {"nodeUlid"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"move_node", {"ulid", "newParentUlid", "newOrder"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"project_statistics_cmd", {"scope", "lang"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"read_document_cmd", {"path"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"rename_node", {"ulid", "newTitle"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"resolve_comment_cmd", {"nodeUlid", "commentId", "resolved"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"restore_node", {"ulid"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"search_documents", {"query", "filters"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"set_comment_orphaned_cmd", {"nodeUlid", "commentId", "orphaned"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"set_section_type_cmd", {"ulid", "sectionType"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"trash_node", {"ulid"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    {"write_document_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::core_commands},
    // Application shell
    {"app_ready", {}, RunMode::task, ErrorStyle::command_error, Owner::application_shell},
    {"clear_df_background_cmd", {}, RunMode::task, ErrorStyle::command_error, Owner::application_shell},
    {"create_project_cmd", {"path", "name", "language"}, RunMode::queued, ErrorStyle::command_error, Owner::application_shell},
    {"delete_tour_demo_project", {"path"}, RunMode::queued, ErrorStyle::plain_text, Owner::application_shell},
    {"download_url_cmd", {"url"}, RunMode::task, ErrorStyle::command_error, Owner::application_shell},
    {"get_app_version", {}, RunMode::inline_, ErrorStyle::command_error, Owner::application_shell},
    {"get_project_meta", {}, RunMode::queued, ErrorStyle::command_error, Owner::application_shell},
    {"list_device_projects_cmd", {}, RunMode::queued, ErrorStyle::command_error, Owner::application_shell},
    {"list_system_fonts", {}, RunMode::task, ErrorStyle::command_error, Owner::application_shell},
    {"log_event", {"level", "target", "message"}, RunMode::task, ErrorStyle::command_error, Owner::application_shell},
    {"mascot_close", {}, RunMode::task, ErrorStyle::command_error, Owner::application_shell},
    {"mascot_execute_action", {"name", "args", "confirmed"}, RunMode::task, ErrorStyle::command_error, Owner::application_shell},
    {"mascot_is_open", {}, RunMode::task, ErrorStyle::command_error, Owner::application_shell},
    {"mascot_open", {}, RunMode::task, ErrorStyle::command_error, Owner::application_shell},
    {"menu_set_highlight_checks", {"repetition", "rhyme", "adjective", "adverb", "gerund", "structureSkeleton", "structureOpenings", "structureLength", "structureAdverbPileup", "structureNominal", "structureGerundFreq", "structureAdjPosition", "structureIngOpener", "multipleSpaces"}, RunMode::task, ErrorStyle::plain_text, Owner::application_shell},
    {"menu_set_locale", {"lang", "repetition", "rhyme", "adjective", "adverb", "gerund", "structureSkeleton", "structureOpenings", "structureLength", "structureAdverbPileup", "structureNominal", "structureGerundFreq", "structureAdjPosition", "structureIngOpener", "multipleSpaces"}, RunMode::task, ErrorStyle::plain_text, Owner::application_shell},
    {"open_document_window", {"projectId", "path"}, RunMode::task, ErrorStyle::command_error, Owner::application_shell},
    {"open_entry_window", {"projectId", "path"}, RunMode::task, ErrorStyle::command_error, Owner::application_shell},
    {"open_notes_window", {"projectId", "path"}, RunMode::task, ErrorStyle::command_error, Owner::application_shell},
    {"open_project_cmd", {"path"}, RunMode::queued, ErrorStyle::command_error, Owner::application_shell},
    {"reveal_log_dir", {}, RunMode::task, ErrorStyle::plain_text, Owner::application_shell},
    {"save_df_background_cmd", {"bytes", "ext"}, RunMode::task, ErrorStyle::command_error, Owner::application_shell},
    {"set_project_meta", {"args"}, RunMode::queued, ErrorStyle::command_error, Owner::application_shell},
    {"set_webview_background_cmd", {"rgb"}, RunMode::inline_, ErrorStyle::plain_text, Owner::application_shell},
    {"take_pending_velm_file", {}, RunMode::inline_, ErrorStyle::command_error, Owner::application_shell},
    {"tour_demo_project_path", {}, RunMode::inline_, ErrorStyle::plain_text, Owner::application_shell},
    // Snapshots, backups and archives
    {"compare_snapshot_to_current_cmd", {"snapshotId", "ulid"}, RunMode::task, ErrorStyle::command_error, Owner::snapshots_backups_and_archives},
    {"create_snapshot_cmd", {"ulid", "label"}, RunMode::task, ErrorStyle::command_error, Owner::snapshots_backups_and_archives},
    {"delete_snapshot_cmd", {"snapshotId"}, RunMode::task, ErrorStyle::command_error, Owner::snapshots_backups_and_archives},
    {"diff_snapshots_cmd", {"snapshotIdA", "snapshotIdB"}, RunMode::task, ErrorStyle::command_error, Owner::snapshots_backups_and_archives},
    {"export_project_archive_cmd", {"destPath"}, RunMode::task, ErrorStyle::command_error, Owner::snapshots_backups_and_archives},
    {"get_project_backup_dir", {}, RunMode::task, ErrorStyle::command_error, Owner::snapshots_backups_and_archives},
    {"get_snapshot_cmd", {"snapshotId"}, RunMode::task, ErrorStyle::command_error, Owner::snapshots_backups_and_archives},
    {"import_project_archive_cmd", {"archivePath", "destDir"}, RunMode::task, ErrorStyle::command_error, Owner::snapshots_backups_and_archives},
    {"list_backups", {}, RunMode::task, ErrorStyle::command_error, Owner::snapshots_backups_and_archives},
    {"list_snapshots_cmd", {"ulid"}, RunMode::task, ErrorStyle::command_error, Owner::snapshots_backups_and_archives},
    {"restore_backup_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::snapshots_backups_and_archives},
    {"restore_snapshot_cmd", {"snapshotId", "ulid"}, RunMode::task, ErrorStyle::command_error, Owner::snapshots_backups_and_archives},
    {"run_backup_cmd", {"label"}, RunMode::task, ErrorStyle::command_error, Owner::snapshots_backups_and_archives},
    {"set_backup_schedule", {"intervalMinutes"}, RunMode::task, ErrorStyle::command_error, Owner::snapshots_backups_and_archives},
    {"set_project_backup_dir", {"dir"}, RunMode::task, ErrorStyle::command_error, Owner::snapshots_backups_and_archives},
    // Story bible
    {"apply_methodology_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"create_bible_folder_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"create_bible_image_node_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"create_story_entry_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"delete_relationship_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"duplicate_bible_node_cmd", {"srcUlid", "targetParentPath", "locale"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"ensure_story_bible_cmd", {}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"get_applied_methodologies_cmd", {}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"get_backlinks_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"get_entry_type_schemas_cmd", {}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"get_methodology_cmd", {"id", "locale"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"get_relationships_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"get_scenes_for_theme_cmd", {"themeUlid"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"get_themes_for_scene_cmd", {"sceneUlid"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"import_document_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"list_bible_tags_cmd", {}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"list_bible_tags_for_entries_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"list_entries_for_autocomplete_cmd", {}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"list_entries_with_tags_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"list_methodologies_cmd", {"locale"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"list_story_entries_cmd", {"entryType"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"read_story_entry_cmd", {"path"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"rename_bible_tag_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"save_story_entry_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"set_entry_type_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"set_relationships_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"storybible_load_canvas_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"storybible_save_asset_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"storybible_save_canvas_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"sync_bible_assets_cmd", {}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    {"update_relationship_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::story_bible},
    // Compile
    {"compile_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::compile},
    {"compile_preview_cmd", {"args"}, RunMode::task, ErrorStyle::command_error, Owner::compile},
    {"delete_compile_format_cmd", {"id"}, RunMode::task, ErrorStyle::command_error, Owner::compile},
    {"list_compile_formats_cmd", {}, RunMode::task, ErrorStyle::command_error, Owner::compile},
    {"list_separator_assets_cmd", {}, RunMode::task, ErrorStyle::command_error, Owner::compile},
    {"save_compile_format_cmd", {"format"}, RunMode::task, ErrorStyle::command_error, Owner::compile},
    // Import
    {"import_detect_cmd", {"sourcePath"}, RunMode::task, ErrorStyle::command_error, Owner::import},
    {"import_project_cmd", {"sourcePath", "destPath", "name", "language"}, RunMode::task, ErrorStyle::command_error, Owner::import},
    // Writing aids
    {"add_to_dictionary", {"word"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"available_languages", {}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"check_grammar", {"text", "lang"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"check_text", {"text", "lang", "thesaurusCrosscheck"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"lemmatization_delete", {"lang"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"lemmatization_get_status", {"lang"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"lemmatization_install", {"lang"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"lemmatize_batch", {"lang", "tokens"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"list_dictionary", {}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"lt_get_status", {}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"lt_install", {}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"lt_start", {}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"lt_stop", {}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"pos_get_status", {"lang"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"pos_install", {"lang"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"pos_tag_batch", {"lang", "sentences"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"pos_uninstall", {"lang"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"rhyme_get_status", {"lang"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"rhyme_install", {"lang"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"rhyme_keys_batch", {"tokens"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"rhyme_uninstall", {"lang"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"spellcheck_catalog", {}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"spellcheck_delete_dictionary", {"code"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"spellcheck_dictionary_status", {"code"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"spellcheck_install_dictionary", {"code"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"spellcheck_update_dictionary", {"code"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"suggest", {"word", "lang"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"thesaurus_get_status", {"lang"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"thesaurus_install", {"lang"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    {"thesaurus_lookup", {"word", "lang"}, RunMode::task, ErrorStyle::command_error, Owner::writing_aids},
    // Cloud sync
    {"cloud_sync_acknowledge_conflict", {"projectRoot", "conflictPath"}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"cloud_sync_bisync_now", {"projectRoot", "projectName"}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"cloud_sync_connect_continue", {"remoteType", "remoteName", "stateToken", "result"}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"cloud_sync_connect_finish", {"remoteName", "remoteBase"}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"cloud_sync_connect_start", {"remoteType", "remoteName"}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"cloud_sync_disconnect", {}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"cloud_sync_download_project", {"remotePath", "projectName", "destParent"}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"cloud_sync_get_connection", {}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"cloud_sync_get_status", {}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"cloud_sync_list_conflicts", {"projectRoot"}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"cloud_sync_list_remote_projects", {}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"cloud_sync_resolve_conflict", {"projectRoot", "conflictPath", "keep"}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"cloud_sync_restore", {"remotePath", "localDest"}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"cloud_sync_retry_stuck", {"projectRoot", "projectName"}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"cloud_sync_upload_now", {"projectRoot", "projectName"}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"rclone_get_status", {}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"rclone_install", {}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"rclone_start", {}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    {"rclone_stop", {}, RunMode::task, ErrorStyle::command_error, Owner::cloud_sync},
    // Assistant
    {"assistant_cancel_pull", {}, RunMode::task, ErrorStyle::command_error, Owner::assistant},
    {"assistant_chat", {"message", "surface"}, RunMode::task, ErrorStyle::command_error, Owner::assistant},
    {"assistant_chunk_count", {}, RunMode::task, ErrorStyle::command_error, Owner::assistant},
    {"assistant_delete_model", {"modelId"}, RunMode::task, ErrorStyle::command_error, Owner::assistant},
    {"assistant_device_info", {}, RunMode::task, ErrorStyle::command_error, Owner::assistant},
    {"assistant_get_status", {}, RunMode::task, ErrorStyle::command_error, Owner::assistant},
    {"assistant_index_project", {"fullReindex"}, RunMode::task, ErrorStyle::command_error, Owner::assistant},
    {"assistant_install", {}, RunMode::task, ErrorStyle::command_error, Owner::assistant},
    {"assistant_list_local_models", {}, RunMode::task, ErrorStyle::command_error, Owner::assistant},
    {"assistant_model_catalog", {}, RunMode::task, ErrorStyle::command_error, Owner::assistant},
    {"assistant_model_info", {}, RunMode::task, ErrorStyle::command_error, Owner::assistant},
    {"assistant_pull_model", {"modelId"}, RunMode::task, ErrorStyle::command_error, Owner::assistant},
    {"assistant_uninstall", {}, RunMode::task, ErrorStyle::command_error, Owner::assistant},
    // Audio
    {"ambient_mix_delete", {"id"}, RunMode::task, ErrorStyle::command_error, Owner::audio},
    {"ambient_mix_list", {}, RunMode::task, ErrorStyle::command_error, Owner::audio},
    {"ambient_mix_load", {"id"}, RunMode::task, ErrorStyle::command_error, Owner::audio},
    {"ambient_mix_save", {"id", "name", "sounds"}, RunMode::task, ErrorStyle::command_error, Owner::audio},
    {"ambient_sounds_get_catalog", {"lang"}, RunMode::task, ErrorStyle::command_error, Owner::audio},
    {"ambient_sounds_get_presets", {"lang"}, RunMode::task, ErrorStyle::command_error, Owner::audio},
    {"ambient_sounds_get_status", {}, RunMode::task, ErrorStyle::command_error, Owner::audio},
    {"ambient_sounds_install", {}, RunMode::task, ErrorStyle::command_error, Owner::audio},
    {"ambient_sounds_uninstall", {}, RunMode::task, ErrorStyle::command_error, Owner::audio},
    {"read_aloud_export_cancel", {}, RunMode::inline_, ErrorStyle::command_error, Owner::audio},
    {"read_aloud_export_supertonic", {"sentences", "lang", "voice", "rate", "destPath"}, RunMode::task, ErrorStyle::command_error, Owner::audio},
    {"read_aloud_export_wav", {"sentences", "voiceName", "lang", "rate", "destPath"}, RunMode::task, ErrorStyle::command_error, Owner::audio},
    {"read_aloud_join_wav_files", {"parts", "destPath"}, RunMode::task, ErrorStyle::command_error, Owner::audio},
    {"supertonic_get_status", {}, RunMode::inline_, ErrorStyle::command_error, Owner::audio},
    {"supertonic_install", {}, RunMode::task, ErrorStyle::command_error, Owner::audio},
    {"supertonic_synthesize", {"text", "lang", "voice", "rate"}, RunMode::task, ErrorStyle::command_error, Owner::audio},
    {"supertonic_uninstall", {}, RunMode::task, ErrorStyle::command_error, Owner::audio},
    // Agent endpoint
    {"agent_confirm_reply", {"id", "approved"}, RunMode::inline_, ErrorStyle::command_error, Owner::agent_endpoint},
    {"agent_get_permission", {}, RunMode::inline_, ErrorStyle::command_error, Owner::agent_endpoint},
    {"agent_get_state", {}, RunMode::inline_, ErrorStyle::command_error, Owner::agent_endpoint},
    {"agent_list_activity", {"limit"}, RunMode::inline_, ErrorStyle::command_error, Owner::agent_endpoint},
    {"agent_report_open_documents", {"paths"}, RunMode::inline_, ErrorStyle::command_error, Owner::agent_endpoint},
    {"agent_report_project", {"open"}, RunMode::inline_, ErrorStyle::command_error, Owner::agent_endpoint},
    {"agent_revert_activity", {"tool", "nodeUlid", "snapshotId"}, RunMode::task, ErrorStyle::command_error, Owner::agent_endpoint},
    {"agent_set_paused", {"paused"}, RunMode::inline_, ErrorStyle::command_error, Owner::agent_endpoint},
    {"agent_set_permission", {"level"}, RunMode::inline_, ErrorStyle::command_error, Owner::agent_endpoint},
    {"agent_test_call", {"tool", "args"}, RunMode::task, ErrorStyle::command_error, Owner::agent_endpoint},
    {"agent_ui_reply", {"id", "result", "error"}, RunMode::inline_, ErrorStyle::command_error, Owner::agent_endpoint},
    {"mcp_get_info", {}, RunMode::task, ErrorStyle::command_error, Owner::agent_endpoint},
    {"mcp_get_status", {}, RunMode::task, ErrorStyle::command_error, Owner::agent_endpoint},
    {"mcp_install", {}, RunMode::task, ErrorStyle::command_error, Owner::agent_endpoint},
    {"mcp_regenerate_token", {}, RunMode::task, ErrorStyle::command_error, Owner::agent_endpoint},
    {"mcp_register_client", {"client"}, RunMode::task, ErrorStyle::command_error, Owner::agent_endpoint},
    {"mcp_set_enabled", {"enabled"}, RunMode::task, ErrorStyle::command_error, Owner::agent_endpoint},
    {"mcp_uninstall", {}, RunMode::task, ErrorStyle::command_error, Owner::agent_endpoint},
    {"mcp_unregister_client", {"client"}, RunMode::task, ErrorStyle::command_error, Owner::agent_endpoint},
  };
}

// The one owner of the rows. Everything else in the program that holds a row holds a reference,
// pointer or span into this vector, so it must stay const: growing or reordering it would leave
// the sorted index and the callers' pointers aimed at moved or freed memory.
const std::vector<CommandSpec>& table() {
  // A local static is initialised by the first caller while other threads wait, so no lock is
  // needed and code that runs during start-up still finds the rows complete. make_table must not
  // look up a command itself, because entering this initialisation again from the same thread is
  // undefined behaviour.
  static const std::vector<CommandSpec> rows = make_table();
  // Returned by reference on purpose; a copy would give each caller rows with different addresses,
  // and pointers taken from it would dangle once the copy was gone.
  return rows;
}

// Rows ordered by name length, then bytes, for the lookup.
const std::vector<const CommandSpec*>& by_length() {
  // The lambda runs once, on the first lookup, and later calls return the finished index. It calls
  // table(), so the rows are complete before the index is; as statics are destroyed in reverse
  // order of completion, the index also goes before the rows it points to.
  static const std::vector<const CommandSpec*> index = [] {
    // Pointers are sorted instead of rows, which leaves the written order of the table untouched
    // for those who walk it, keeps the rows' addresses stable, and avoids copying names and key
    // lists.
    std::vector<const CommandSpec*> out;
    // The loop variable has to be a reference: with a plain `auto` each pointer would hold the
    // address of a temporary copy that ends with its iteration, not of the row in the table.
    for (const auto& row : table()) out.push_back(&row);
    // This order and the one used by the search in find_command must be the same. If one is
    // changed alone, the binary search runs over a range that is not sorted by its own rule and
    // can miss commands that are in the table.
    std::sort(out.begin(), out.end(), [](const CommandSpec* a, const CommandSpec* b) {
      // Length decides first, so most comparisons need only two integers and no characters. It
      // also makes the order unlike the alphabet: `lt_start` with 8 characters comes before
      // `app_ready` with 9, although l follows a.
      if (a->name.size() != b->name.size()) return a->name.size() < b->name.size();
      // Names of equal length are ordered by their characters, so `lt_stop` precedes `suggest`,
      // both having 7. A name must occur in one row only: two equal names would compare as
      // equivalent, std::sort does not keep the order of such elements, and the lookup would
      // return just one of them.
      return a->name < b->name;
    });
    return out;
  }();
  return index;
}

}  // namespace

// A view without a copy, in the order the rows are written, group by group;
// CommandRegistry::unavailable reports names in that same order. The span refers to the static
// vector, so callers may keep it, or pointers to its rows, without owning anything.
std::span<const CommandSpec> command_table() { return table(); }

// Returns the row whose name equals the argument byte for byte, or null when there is none;
// callers must test for null, as checked_spec does before reading the keys. Upper and lower case
// differ, and no prefix or similar name is accepted. The name is only read during the call, so a
// view of a temporary string will do, and the returned pointer does not depend on it.
const CommandSpec* find_command(std::string_view name) {
  // The first call here pays for building and sorting; after that the index is only read, so
  // threads can look up commands at the same time without a lock.
  const auto& index = by_length();
  // lower_bound halves the range until it reaches the first row that is not ordered before `name`.
  // That is the row itself if the name exists, and otherwise the place where it would stand. The
  // comparison takes a row on the left and the bare name on the right, so no CommandSpec has to be
  // made up just to search.
  auto it = std::lower_bound(index.begin(), index.end(), name, [](const CommandSpec* row, std::string_view n) {
    // For `lt_stops`, 8 characters, the 7-character rows `lt_stop` and `suggest` are passed over
    // on length alone. An empty name is shorter than all rows, so the search stops at the first
    // one and the equality test below turns it down.
    if (row->name.size() != n.size()) return row->name.size() < n.size();
    // Only reached for equal lengths. Looking for `lt_stat`, the row `lt_stop` is not less, since
    // o follows a, so the search settles on `lt_stop`, a neighbour and not a match.
    return row->name < n;
  });
  // Both tests are needed, in this order. A name longer than the longest command leaves the
  // iterator at the end, which must not be dereferenced; any other unknown name leaves it on a
  // neighbouring row, as `lt_stat` does on `lt_stop`, and only the comparison of the names tells
  // that apart from a hit.
  if (it != index.end() && (*it)->name == name) {
    // The element is itself a pointer into the table, so one dereference yields the row's lasting
    // address and not the address of a slot in the index.
    return *it;
  }
  // An unknown name is an ordinary result at this level, and what it means is left to the caller:
  // while registering bodies it is fatal.
  return nullptr;
}

}  // namespace velmora::app
