// What a reliability harness knows about a project it drives, and the check of a project
// folder against it after a kill: every document whole (the old or the new complete content),
// project.json and settings.json readable, comment stores whole, acknowledged work present, and
// the index rebuildable. The harness thread owns these values.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora::reliability {

// One document the harness created: the bodies it may now hold.
struct DocumentModel {
  std::string ulid;
  std::string title;
  std::string acked_body;                   // the last body whose save was answered
  std::optional<std::string> pending_body;  // a save that was sent but not answered
  std::string hash;                         // content hash of the acknowledged file
  std::string path;                         // relative, as the binder last reported it
  bool trashed = false;
};

struct ProjectModel {
  std::filesystem::path root;
  std::map<std::string, DocumentModel> documents;             // by ulid
  std::map<std::string, std::set<std::string>> comments;      // node ulid -> acknowledged ids
  std::set<std::string> acked_canvases;                       // ulids
  std::vector<std::string> folders;                           // ulids
};

struct CheckReport {
  std::size_t documents_checked = 0;
  std::size_t documents_new = 0;   // held the body of the save in flight
  std::size_t comment_stores = 0;
  std::size_t temp_leftovers = 0;  // ".~" files left by a write the kill interrupted
  std::size_t torn_new_canvases = 0;  // written in place, their create not acknowledged
  std::vector<std::string> faults;
};

// Reads the folder without the application and checks it against the model. Also rebuilds
// the index into a scratch database in `scratch`.
CheckReport check_project_folder(const ProjectModel& model, const std::filesystem::path& scratch);

}  // namespace velmora::reliability
