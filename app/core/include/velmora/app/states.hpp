// The 28 managed states: what every command body, background task and event handler shares.
// Each is registered once by build_app and lives until the process ends; its changing parts
// sit behind their own locks (util_io::Guarded, poisoned when a holder fails) or are atomics.
//
// The records inside the states of other subsystems (engines, agent endpoint, cloud sync, the
// open project) are the parts the shell itself needs; each subsystem extends or replaces its
// record type when it is built.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "velmora/app/engine_defaults.hpp"
#include "velmora/app/json.hpp"
#include "velmora/app/notifier.hpp"
#include "velmora/assistant/engine.hpp"
#include "velmora/command-api/project_states.hpp"
#include "velmora/language-pack/download_progress.hpp"
#include "velmora/languagetool/lt_state.hpp"
#include "velmora/lemmatization/lemma_pack.hpp"
#include "velmora/rclone/rclone_state.hpp"
#include "velmora/pos/pos_pack.hpp"
#include "velmora/rhyme/rhyme_pack.hpp"
#include "velmora/thesaurus/thesaurus.hpp"
#include "velmora/util-io/guarded.hpp"
#include "velmora/velmora-mcp/lifecycle.hpp"
#include "velmora/velmora-mcp/mcp_status.hpp"
#include "velmora/velmora-mcp/sessions.hpp"

namespace velmora::app {

using util_io::Guarded;
using Path = std::filesystem::path;

// --- Engine statuses -------------------------------------------------------------------------

using DownloadProgress = language_pack::DownloadProgress;

using LanguageToolStatus = languagetool::LtStatus;  // the grammar service's (packages/languagetool)

using RcloneStatus = rclone::RcloneStatus;  // the rclone engine's (packages/rclone)

using AssistantStatus = assistant::AssistantStatus;

enum class EngineStatus { not_installed, downloading, installing, ready, error };

struct AmbientSoundsStatus {
  enum class Kind { not_installed, downloading, installing, ready, error };
  Kind kind = Kind::not_installed;
  DownloadProgress progress;
  std::string message;
};

// --- 1 LanguageToolState ---------------------------------------------------------------------
using LanguageToolState = languagetool::LanguageToolState;

// --- 2 AssistantEngineState ------------------------------------------------------------------
// The engine's handles (packages/assistant): the record behind the state lock, the backend
// behind its own, the flags and the server launcher.
using AssistantRecord = assistant::AssistantRecord;
using AssistantEngine = assistant::OllamaBackend;
struct AssistantEngineState : assistant::EngineHandles {};

// --- 3 AssistantRouterState ------------------------------------------------------------------
struct AssistantRouterState {
  std::vector<CorpusEntry> corpus;
  Guarded<std::map<std::string, std::string>> pending_intents;  // by chat surface
};

// --- 4 McpState ------------------------------------------------------------------------------
// One lock per part. The session table is shared with the running endpoint server (through an
// aliasing pointer to this state) and with the event emitter, which queues notices in it.
using AgentSession = velmora_mcp::Session;
struct McpState {
  Guarded<std::map<std::string, AgentSession>> sessions;  // by session id
  velmora_mcp::RunningSlot running;                      // the run's stop signal, while one runs
  Guarded<std::optional<velmora_mcp::McpStatus>> status_override;
  Guarded<std::vector<velmora_mcp::SessionInfo>> connected_clients;  // as last told by the endpoint
  std::atomic<bool> paused{false};
  Guarded<std::map<std::string, Json>> pending_confirmations;
  Guarded<std::map<std::string, Json>> pending_ui_requests;
};

// --- 5 PopupGeometryCache --------------------------------------------------------------------
struct Geometry {
  double x = 0, y = 0, width = 0, height = 0;
};
struct PopupGeometryCache {
  std::shared_ptr<Guarded<std::map<std::string, Geometry>>> by_kind =
      std::make_shared<Guarded<std::map<std::string, Geometry>>>();
};

// --- 6 SupertonicState -----------------------------------------------------------------------
struct SupertonicState {
  Guarded<std::optional<EngineStatus>> status;      // empty: derived from the installed files
  Guarded<std::shared_ptr<void>> engine;            // the loaded synthesiser
};

// --- 7-10 BinderState, HashRegistryState, WatcherState, BackupState: the command layer's ------
using command_api::BackupConfig;
using command_api::BackupState;
using command_api::BinderState;
using command_api::HashRegistryState;
using command_api::OpenBinder;
using command_api::RetentionPolicy;
using command_api::WatcherState;

// --- 11 BackupIntervalState: minutes, read and written without a lock ------------------------
struct BackupIntervalState {
  std::atomic<std::uint64_t> minutes{30};
};

// --- 12-13 SearchState, SnapshotState: the command layer's -----------------------------------
using command_api::SearchState;
using command_api::SnapshotRecord;
using command_api::SnapshotState;

// --- 14 ReadAloudExportState -----------------------------------------------------------------
struct ReadAloudExportState {
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// --- 15 SpellcheckState: the command layer's ---------------------------------------------------
using command_api::CatalogEntry;
using command_api::SpellcheckRecord;
using command_api::SpellcheckState;

// --- 16 PopupWindowsState --------------------------------------------------------------------
struct PopupWindowsState {
  std::shared_ptr<Guarded<std::set<std::string>>> labels = std::make_shared<Guarded<std::set<std::string>>>();
};

// --- 17 RcloneState --------------------------------------------------------------------------
using RcloneState = rclone::RcloneState;

// --- 18 CloudSyncState -----------------------------------------------------------------------
struct CloudConnection {
  std::string remote_name;  // empty: not connected
  std::optional<std::string> remote_base;
  std::map<std::string, Json> bookkeeping;  // per-project synchronisation tables
  // The debounced synchronisation a save asked for: project root and display name.
  std::optional<std::pair<Path, std::string>> pending_debounced_sync;
};
struct CloudSyncState {
  std::shared_ptr<Guarded<CloudConnection>> connection = std::make_shared<Guarded<CloudConnection>>();
  std::shared_ptr<std::atomic<bool>> sync_in_progress = std::make_shared<std::atomic<bool>>(false);
};

// --- 19-26 per-language engines --------------------------------------------------------------
struct LanguageEngine {
  LanguageDataConfig config;
  EngineStatus status = EngineStatus::not_installed;
  std::shared_ptr<void> loaded;  // nothing loaded until first use
};
struct LanguageEngineHandle {
  std::shared_ptr<Guarded<LanguageEngine>> engine;
};
// The thesaurus engines live on the shared pack road (packages/thesaurus).
struct ThesaurusState {
  thesaurus::ThesaurusHandle engine;
};
struct ThesaurusEnState : ThesaurusState {};
struct ThesaurusEsState : ThesaurusState {};
// The lemmatiser's engines live on the shared pack road (packages/lemmatization).
struct LemmatizerState {
  lemmatization::LemmatizerHandle engine;
};
struct LemmatizationEnState : LemmatizerState {};
struct LemmatizationEsState : LemmatizerState {};
// The rhyme engines live on the shared pack road (packages/rhyme); Spanish has no pack.
struct RhymeState {
  rhyme::RhymeHandle engine;
};
struct RhymeEnState : RhymeState {};
struct RhymeEsState : RhymeState {};
// The part-of-speech taggers live on the shared pack road (packages/pos).
struct PosState {
  pos::PosHandle engine;
};
struct PosEnState : PosState {};
struct PosEsState : PosState {};

// --- 27 FocusNoiseState ----------------------------------------------------------------------
struct AmbientSoundsRecord {
  AmbientSoundsStatus status;
  AmbientSoundsConfig config;
};
struct FocusNoiseState {
  std::shared_ptr<Guarded<AmbientSoundsRecord>> record;
};

// --- 28 PendingVelmFile ----------------------------------------------------------------------
struct PendingVelmFile {
  Guarded<std::optional<std::string>> path;
};

}  // namespace velmora::app
