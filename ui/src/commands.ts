// The native commands the interface calls, with their argument keys and reply records. Every
// name and key here is checked against app/core's command table by commands.test.ts, so a
// misspelt command or key fails the build (here) or the tests (there).

export interface BinderNode {
  ulid: string;
  kind: "document" | "folder" | "canvas" | "image";
  title: string;
  parent_ulid: string | null;
  order: number;
  trashed: boolean;
  disk_path: string;
  scope: "manuscript" | "bible";
  canvas_kind?: string;
  section_type?: string;
}

export interface BinderNodeMeta extends BinderNode {
  synopsis: string | null;
  label: string | null;
  status: string | null;
  word_count: number | null;
  target: null;
  deadline: null;
}

export interface NodePathChange {
  ulid: string;
  old_disk_path: string;
  new_disk_path: string;
}

export interface DocumentMeta {
  id: string;
  title: string;
  synopsis: string | null;
  language: string | null;
  label: string | null;
  status: string | null;
  notes: string | null;
  keywords: string[];
  target: number | null;
  deadline: string | null;
  extra: Record<string, unknown>;
}

export interface DocumentReply {
  ulid: string;
  title: string;
  synopsis: string | null;
  language: string | null;
  label: string | null;
  status: string | null;
  notes: string | null;
  keywords: string[];
  target: number | null;
  deadline: string | null;
  extra?: Record<string, unknown>;
  body: string;
  content_hash: string;
}

export interface WriteDocumentArgs {
  path: string;
  meta: DocumentMeta;
  body: string;
  expected_hash: string;
}

export interface OpenedProject {
  root: string;
  name: string;
}

export interface DeviceProjectList {
  dir: string;
  projects: { root: string; name: string }[];
}

export interface QuickStats {
  wordCount: number;
  documentCount: number;
}

export interface GrammarIssue {
  start: number;
  end: number;
  original: string;
  suggestion: string;
}

export type LtStatus =
  | { kind: "not_installed" | "installing" | "starting" | "stopped" }
  | { kind: "downloading"; downloaded: number; total: number | null }
  | { kind: "ready"; using_system_java: boolean }
  | { kind: "error"; message: string };

export type RcloneStatus =
  | { kind: "notInstalled" | "installing" | "starting" | "ready" | "stopped" }
  | { kind: "downloading"; downloaded: number; total: number | null }
  | { kind: "error"; message: string };

export interface CreateNodeArgs {
  parent_ulid: string | null;
  kind: "document" | "folder";
  title: string;
}

export interface ProjectLabel {
  id: string;
  name: string;
  color: string;
}

export interface WritingMode {
  distraction_free: boolean;
  focus: boolean;
  focus_unit: "off" | "sentence" | "paragraph";
  typewriter: boolean;
  df_content_width: number;
}

// get_project_meta's reply, sent back whole (changed where the writer changed it) by
// set_project_meta: a field left out is cleared.
export interface ProjectMeta {
  labels: ProjectLabel[];
  statuses: { id: string; name: string }[];
  font?: { family: string; source: "bundled" | "system" | "stack" } | null;
  word_target?: number | null;
  word_deadline?: string | null;
  writing_mode: WritingMode;
  typography: { preset_id: string; font_scale: number };
  default_language: string;
  identity: {
    name: string;
    author: string;
    subtitle: string;
    author_full_name: string;
    author_sort: string;
    publisher: string;
    description: string;
    copyright: string;
    keywords: string[];
    created: string;
  };
  compile_options: {
    format_id: string;
    output_kind: string;
    excluded_statuses: string[];
    last_output_path: string;
    overrides: unknown;
    excluded_ulids: string[];
  };
}

// The assistant engine's status ("assistant_get_status", the "assistant_status" event).
export type AssistantStatus =
  | { kind: "not_installed" | "needs_install" | "server_down" | "indexing" | "ready" }
  | { kind: "downloading"; downloaded: number; total: number | null }
  | { kind: "error"; message: string };

export interface AssistantModel {
  id: string;
  display_name: string;
  role: "chat" | "embedding";
  size_gb: number;
  min_ram_gb: number;
  description: string;
}

export interface AssistantModelAdvice {
  model_id: string;
  download_size_bytes: number;
  ram_tier: "LOW" | "MEDIUM" | "HIGH";
}

export interface ImportDocumentArgs {
  bytes: number[];
  filename: string;
  entryType: string;
  title?: string;
  parentPath?: string;
}

export interface CreateStoryEntryArgs {
  entryType: string;
  title: string;
  parentPath?: string | null; // a folder under StoryBible/; absent: StoryBible
}

export interface CreateBibleFolderArgs {
  title: string;
  parentPath?: string | null;
}

export interface ImportReport {
  headings: number;
  paragraphs: number;
  lists: number;
  images: number;
  dropped: ("table" | "footnote" | "tracked change" | "unsupported image" | "unsupported construct")[];
}

export interface ImportDocumentReply {
  ulid: string;
  diskPath: string;
  report: ImportReport;
}

export interface CatalogRow {
  code: string;
  name: string;
  license: string;
  version: string;
  sizeBytes: number;
  installed: boolean;
  downloaded: boolean;
  bundled: boolean;
  updateAvailable: boolean;
  installedVersion: string | null;
}

// The payload of "dictionary_progress_<code>".
export interface DictionaryProgress {
  kind: "notInstalled" | "downloading" | "verifying" | "installed" | "error";
  downloaded?: number;
  total?: number | null;
  message?: string;
}

// The status of a language pack (lemmatiser, thesaurus), asked or pushed as "<engine>_status_<lang>".
export type EngineStatus =
  | { kind: "not_installed" | "indexing" | "ready" }
  | { kind: "downloading"; downloaded: number; total: number | null }
  | { kind: "error"; message: string };

export interface ThesaurusSense {
  pos?: string;
  definition?: string;
  synonyms: string[];
  antonyms: string[];
}

export interface ThesaurusReply {
  word: string;
  lemma?: string;
  lemma_hint_available: boolean;
  senses: ThesaurusSense[];
}

export interface SearchFilters {
  label?: string;
  status?: string;
  language?: string;
  folder?: string;
  limit?: number;
}

export interface SearchHit {
  ulid: string;
  title: string;
  disk_path: string;
  snippet: string; // HTML-escaped; matched terms in <b>…</b>
  rank: number;
}

export interface ThreadEntry {
  author: string;
  text: string;
  at: string;
}

export interface Comment {
  id: string;
  node_ulid: string;
  quote: string;
  resolved: boolean;
  orphaned: boolean;
  thread: ThreadEntry[];
}

export type StatsScope = { kind: "whole" } | { kind: "documents"; ulids: string[] };

export interface ProjectStatistics {
  scopeIsSelection: boolean;
  wordCount: number;
  charCount: number;
  charCountNoSpaces: number;
  paragraphCount: number;
  sentenceCount: number;
  avgParagraphWords: number;
  avgSentenceWords: number;
  documentCount: number;
  avgDocumentWords: number;
  longestDocumentWords: number;
  shortestDocumentWords: number;
  paperbackPages: number;
  printedPages: number;
  readingTimeSeconds: number;
  wordFrequency: { word: string; count: number }[];
  wordFrequencyTruncated: boolean;
  posCounts: { adjectiveCount: number; adverbCount: number; gerundCount: number } | null;
}

export type FocusUnit = "off" | "sentence" | "paragraph";
export type FontSource = "bundled" | "system" | "stack";


export interface SnapshotInfo {
  id: string;
  node_ulid: string;
  taken_at: string; // UTC, YYYY-MM-DDTHH:MM:SS
  kind: "manual" | "auto" | "pre-rollback";
  label: string | null;
  content_hash: string;
  word_count: number;
}

export interface TextOp {
  op: "equal" | "insert" | "delete";
  text: string;
}

export interface TextDiff {
  ops: TextOp[];
}

export interface BackupEntry {
  filename: string;
  created_at: string; // UTC, YYYY-MM-DDTHH:MM:SS
  label: string;
  size_bytes: number;
}

// A manuscript read through once before it is imported.
export interface ImportDetection {
  format: string;
  suggestedName: string;
  nodeCount: number;
}

export interface BackupDir {
  override: string | null;
  effective: string;
}

// The highlight flags of the Tools menu's check items, in the menu's order.
export interface HighlightFlags {
  repetition: boolean;
  rhyme: boolean;
  adjective: boolean;
  adverb: boolean;
  gerund: boolean;
  structureSkeleton: boolean;
  structureOpenings: boolean;
  structureLength: boolean;
  structureAdverbPileup: boolean;
  structureNominal: boolean;
  structureGerundFreq: boolean;
  structureAdjPosition: boolean;
  structureIngOpener: boolean;
  multipleSpaces: boolean;
}

// The rhyme and part-of-speech commands' records (the editor's style highlights).
export interface RhymeToken {
  word: string;
  lang: string;
}
export interface RhymeKeys {
  consonant: string | null;
  assonant: string | null;
}
export type Upos = "ADJ" | "ADV" | "NOUN" | "VERB" | "PRON" | "DET" | "ADP" | "AUX" | "CCONJ" | "SCONJ" | "NUM" | "PART" | "INTJ" | "PUNCT" | "SYM" | "X";
export interface PosToken {
  word: string;
  upos: Upos | null;
  is_adverb_heuristic: boolean;
  is_gerund: boolean;
}

export type MascotOutcome =
  | { kind: "ok"; summary: string; data: Record<string, unknown> }
  | { kind: "needsConfirmation"; action_name: string; summary: string }
  | { kind: "noProject" }
  | { kind: "unknownAction"; name: string }
  | { kind: "error"; message: string };

// name → [argument record, reply]. Keys are exactly the native table's argument keys.
export interface Commands {
  get_app_version: [{}, string];
  take_pending_velm_file: [{}, string | null];
  log_event: [{ level: string; target: string; message: string }, null];
  list_device_projects_cmd: [{}, DeviceProjectList];
  home_project_quick_stats_cmd: [{ path: string }, QuickStats];
  create_project_cmd: [{ path: string; name: string; language: string | null }, OpenedProject];
  open_project_cmd: [{ path: string }, OpenedProject];
  tour_demo_project_path: [{}, string];
  delete_tour_demo_project: [{ path: string }, null];
  set_webview_background_cmd: [{ rgb: [number, number, number] }, null];
  list_binder: [{}, BinderNode[]];
  list_binder_meta: [{}, BinderNodeMeta[]];
  create_node: [{ args: CreateNodeArgs }, BinderNode];
  rename_node: [{ ulid: string; newTitle: string }, BinderNode];
  move_node: [{ ulid: string; newParentUlid: string | null; newOrder: number }, NodePathChange];
  trash_node: [{ ulid: string }, NodePathChange];
  restore_node: [{ ulid: string }, NodePathChange];
  delete_node_permanent: [{ ulid: string }, null];
  duplicate_node_cmd: [{ srcUlid: string; targetParentUlid: string | null; locale: string }, string];
  set_section_type_cmd: [{ ulid: string; sectionType: string | null }, null];
  read_document_cmd: [{ path: string }, DocumentReply];
  write_document_cmd: [{ args: WriteDocumentArgs }, string];
  get_project_meta: [{}, ProjectMeta];
  set_project_meta: [{ args: ProjectMeta }, null];
  list_system_fonts: [{}, string[]];
  assistant_get_status: [{}, AssistantStatus];
  assistant_install: [{}, null];
  assistant_pull_model: [{ modelId: string }, null];
  assistant_cancel_pull: [{}, null];
  assistant_list_local_models: [{}, string[]];
  assistant_delete_model: [{ modelId: string }, null];
  assistant_model_catalog: [{}, AssistantModel[]];
  assistant_model_info: [{}, AssistantModelAdvice];
  assistant_device_info: [{}, { ram_gb: number; arch: string }];
  check_grammar: [{ text: string; lang: string }, GrammarIssue[]];
  lt_get_status: [{}, LtStatus];
  lt_install: [{}, null];
  lt_start: [{}, null];
  lt_stop: [{}, null];
  rclone_get_status: [{}, RcloneStatus];
  rclone_install: [{}, null];
  rclone_start: [{}, null];
  rclone_stop: [{}, null];
  import_document_cmd: [{ args: ImportDocumentArgs }, ImportDocumentReply];
  create_story_entry_cmd: [{ args: CreateStoryEntryArgs }, { ulid: string; relPath: string }];
  create_bible_folder_cmd: [{ args: CreateBibleFolderArgs }, BinderNode];
  duplicate_bible_node_cmd: [{ srcUlid: string; targetParentPath: string | null; locale: string }, string];
  check_text: [{ text: string; lang: string; thesaurusCrosscheck: boolean | null }, { start: number; end: number; word: string }[]];
  suggest: [{ word: string; lang: string }, string[]];
  add_to_dictionary: [{ word: string }, null];
  spellcheck_catalog: [{}, CatalogRow[]];
  spellcheck_install_dictionary: [{ code: string }, null];
  spellcheck_update_dictionary: [{ code: string }, null];
  spellcheck_delete_dictionary: [{ code: string }, null];
  lemmatization_install: [{ lang: string }, null];
  lemmatization_get_status: [{ lang: string }, EngineStatus];
  lemmatization_delete: [{ lang: string }, null];
  thesaurus_install: [{ lang: string }, null];
  thesaurus_get_status: [{ lang: string }, EngineStatus];
  thesaurus_lookup: [{ word: string; lang: string }, ThesaurusReply];
  rhyme_install: [{ lang: string }, null];
  rhyme_uninstall: [{ lang: string }, null];
  rhyme_get_status: [{ lang: string }, EngineStatus];
  rhyme_keys_batch: [{ tokens: RhymeToken[] }, RhymeKeys[]];
  pos_install: [{ lang: string }, null];
  pos_uninstall: [{ lang: string }, null];
  pos_get_status: [{ lang: string }, EngineStatus];
  pos_tag_batch: [{ lang: string; sentences: string[][] }, PosToken[][]];
  search_documents: [{ query: string; filters: SearchFilters | null }, SearchHit[]];
  project_statistics_cmd: [{ scope: StatsScope; lang: string }, ProjectStatistics];
  create_comment_cmd: [{ nodeUlid: string; commentId: string; quote: string; text: string; author: string; at: string }, Comment];
  list_comments_cmd: [{ nodeUlid: string }, Comment[]];
  add_comment_reply_cmd: [{ nodeUlid: string; commentId: string; text: string; author: string; at: string }, Comment];
  resolve_comment_cmd: [{ nodeUlid: string; commentId: string; resolved: boolean }, Comment];
  set_comment_orphaned_cmd: [{ nodeUlid: string; commentId: string; orphaned: boolean }, null];
  delete_comment_cmd: [{ nodeUlid: string; commentId: string }, null];
  compare_snapshot_to_current_cmd: [{ snapshotId: string; ulid: string }, TextDiff];
  create_snapshot_cmd: [{ ulid: string; label: string | null }, SnapshotInfo];
  delete_snapshot_cmd: [{ snapshotId: string }, null];
  diff_snapshots_cmd: [{ snapshotIdA: string; snapshotIdB: string }, TextDiff];
  export_project_archive_cmd: [{ destPath: string }, null];
  get_project_backup_dir: [{}, BackupDir];
  import_project_archive_cmd: [{ archivePath: string; destDir: string }, string];
  import_detect_cmd: [{ sourcePath: string }, ImportDetection];
  import_project_cmd: [{ sourcePath: string; destPath: string; name: string; language: string | null }, { root: string; name: string }];
  list_backups: [{}, BackupEntry[]];
  list_snapshots_cmd: [{ ulid: string }, SnapshotInfo[]];
  restore_snapshot_cmd: [{ snapshotId: string; ulid: string }, string];
  run_backup_cmd: [{ label: string | null }, BackupEntry];
  set_backup_schedule: [{ intervalMinutes: number }, null];
  set_project_backup_dir: [{ dir: string | null }, string];
  menu_set_locale: [{ lang: string } & HighlightFlags, null];
  menu_set_highlight_checks: [HighlightFlags, null];
  open_document_window: [{ projectId: string; path: string }, null];
  open_notes_window: [{ projectId: string; path: string }, null];
  open_entry_window: [{ projectId: string; path: string }, null];
  mascot_open: [{}, null];
  mascot_close: [{}, null];
  mascot_is_open: [{}, boolean];
  mascot_execute_action: [{ name: string; args: unknown; confirmed: boolean }, MascotOutcome];
  download_url_cmd: [{ url: string }, number[]];
  save_df_background_cmd: [{ bytes: number[]; ext: string }, string];
  clear_df_background_cmd: [{}, null];
}

export type CommandName = keyof Commands;
export type ArgsOf<K extends CommandName> = Commands[K][0];
export type ReplyOf<K extends CommandName> = Commands[K][1];

// The argument keys of each command in the native table's order, kept beside the types so the
// test can compare them with the table; `satisfies` makes a key the type lacks a compile error.
type KeyList<K extends CommandName> = readonly (keyof ArgsOf<K>)[];
export const COMMAND_KEYS = {
  get_app_version: [],
  take_pending_velm_file: [],
  log_event: ["level", "target", "message"],
  list_device_projects_cmd: [],
  home_project_quick_stats_cmd: ["path"],
  create_project_cmd: ["path", "name", "language"],
  open_project_cmd: ["path"],
  tour_demo_project_path: [],
  delete_tour_demo_project: ["path"],
  set_webview_background_cmd: ["rgb"],
  list_binder: [],
  list_binder_meta: [],
  create_node: ["args"],
  rename_node: ["ulid", "newTitle"],
  move_node: ["ulid", "newParentUlid", "newOrder"],
  trash_node: ["ulid"],
  restore_node: ["ulid"],
  delete_node_permanent: ["ulid"],
  duplicate_node_cmd: ["srcUlid", "targetParentUlid", "locale"],
  set_section_type_cmd: ["ulid", "sectionType"],
  read_document_cmd: ["path"],
  write_document_cmd: ["args"],
  get_project_meta: [],
  set_project_meta: ["args"],
  list_system_fonts: [],
  assistant_get_status: [],
  assistant_install: [],
  assistant_pull_model: ["modelId"],
  assistant_cancel_pull: [],
  assistant_list_local_models: [],
  assistant_delete_model: ["modelId"],
  assistant_model_catalog: [],
  assistant_model_info: [],
  assistant_device_info: [],
  check_grammar: ["text", "lang"],
  lt_get_status: [],
  lt_install: [],
  lt_start: [],
  lt_stop: [],
  rclone_get_status: [],
  rclone_install: [],
  rclone_start: [],
  rclone_stop: [],
  import_document_cmd: ["args"],
  create_story_entry_cmd: ["args"],
  create_bible_folder_cmd: ["args"],
  duplicate_bible_node_cmd: ["srcUlid", "targetParentPath", "locale"],
  check_text: ["text", "lang", "thesaurusCrosscheck"],
  suggest: ["word", "lang"],
  add_to_dictionary: ["word"],
  spellcheck_catalog: [],
  spellcheck_install_dictionary: ["code"],
  spellcheck_update_dictionary: ["code"],
  spellcheck_delete_dictionary: ["code"],
  lemmatization_install: ["lang"],
  lemmatization_get_status: ["lang"],
  lemmatization_delete: ["lang"],
  thesaurus_install: ["lang"],
  thesaurus_get_status: ["lang"],
  thesaurus_lookup: ["word", "lang"],
  rhyme_install: ["lang"],
  rhyme_uninstall: ["lang"],
  rhyme_get_status: ["lang"],
  rhyme_keys_batch: ["tokens"],
  pos_install: ["lang"],
  pos_uninstall: ["lang"],
  pos_get_status: ["lang"],
  pos_tag_batch: ["lang", "sentences"],
  search_documents: ["query", "filters"],
  project_statistics_cmd: ["scope", "lang"],
  create_comment_cmd: ["nodeUlid", "commentId", "quote", "text", "author", "at"],
  list_comments_cmd: ["nodeUlid"],
  add_comment_reply_cmd: ["nodeUlid", "commentId", "text", "author", "at"],
  resolve_comment_cmd: ["nodeUlid", "commentId", "resolved"],
  set_comment_orphaned_cmd: ["nodeUlid", "commentId", "orphaned"],
  delete_comment_cmd: ["nodeUlid", "commentId"],
  compare_snapshot_to_current_cmd: ["snapshotId", "ulid"],
  create_snapshot_cmd: ["ulid", "label"],
  delete_snapshot_cmd: ["snapshotId"],
  diff_snapshots_cmd: ["snapshotIdA", "snapshotIdB"],
  export_project_archive_cmd: ["destPath"],
  get_project_backup_dir: [],
  import_project_archive_cmd: ["archivePath", "destDir"],
  import_detect_cmd: ["sourcePath"],
  import_project_cmd: ["sourcePath", "destPath", "name", "language"],
  list_backups: [],
  list_snapshots_cmd: ["ulid"],
  restore_snapshot_cmd: ["snapshotId", "ulid"],
  run_backup_cmd: ["label"],
  set_backup_schedule: ["intervalMinutes"],
  set_project_backup_dir: ["dir"],
  menu_set_locale: ["lang", "repetition", "rhyme", "adjective", "adverb", "gerund", "structureSkeleton", "structureOpenings", "structureLength", "structureAdverbPileup", "structureNominal", "structureGerundFreq", "structureAdjPosition", "structureIngOpener", "multipleSpaces"],
  menu_set_highlight_checks: ["repetition", "rhyme", "adjective", "adverb", "gerund", "structureSkeleton", "structureOpenings", "structureLength", "structureAdverbPileup", "structureNominal", "structureGerundFreq", "structureAdjPosition", "structureIngOpener", "multipleSpaces"],
  open_document_window: ["projectId", "path"],
  open_notes_window: ["projectId", "path"],
  open_entry_window: ["projectId", "path"],
  mascot_open: [],
  mascot_close: [],
  mascot_is_open: [],
  mascot_execute_action: ["name", "args", "confirmed"],
  download_url_cmd: ["url"],
  save_df_background_cmd: ["bytes", "ext"],
  clear_df_background_cmd: [],
} as const satisfies { [K in CommandName]: KeyList<K> };

// Events the interface follows, with their payloads.
export interface Events {
  "document-changed": { path: string; new_hash: string };
  "binder-node-added": { node: BinderNode };
  "binder-node-removed": { ulid: string };
  "binder-reload": unknown;
  autosave_done: string;
  app_ready: unknown;
  "velm-file-opened": unknown;
  "menu-invoke": unknown;
  "close-requested": null;
  assistant_status: AssistantStatus;
  lt_status: LtStatus;
  rclone_status: RcloneStatus;
  snapshot_restored: string;
  backup_started: null;
  backup_done: string;
  backup_failed: string;
  "popup-closed": { kind: string; path: string };
  // Between the interface's own windows (sent with the event plugin).
  "ui-current-document": { ulid: string | null };
  "ui-mascot-hello": null;
  "ui-mascot-navigate": { navigate: string; args?: unknown };
  "ui-mascot-navigated": { navigate: string; outcome: "done" | "noProject" | "notAvailable" };
  "ui-mascot-look": { locale: string; theme: string };
}
