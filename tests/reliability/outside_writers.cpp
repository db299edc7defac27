// Outside writers: while a velmora-invoke child saves documents with the hash it last read
// (re-reading and re-applying its edit on a conflict, as the interface does), a second process
// edits documents in place and by replacement, leaves conflict copies as synchronisation tools
// do, renames and deletes files. Afterwards every outside edit must be in some file of the
// project: the document, a renamed or re-created one, a merged document or a kept copy. A save
// exchanges its file with the document and checks the version it took out, so only an in-place
// edit still being written when a save of its document takes the file out can be lost: those
// are counted, not failed (the interval of the save contains that moment, so the count is an
// upper bound); any other lost edit, a lost replacement or conflict copy included, is a fault.
// Usage: outside_writers --invoke PATH [--rounds EDITS] [--seconds S] [--seed X] [--keep]
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "harness_support.hpp"

namespace velmora::reliability {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::optional<std::string> slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An editor's save: truncate and write in place.
bool write_in_place(const fs::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// A synchronisation tool's download: a hidden partial file renamed over the target.
bool write_replacing(const fs::path& path, const std::string& text, int n) {
  const fs::path part = path.parent_path() / fmt::format(".sync-part-{}.tmp", n);
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(part, path, ec);
  return !ec;
}

struct OutsideEdit {
  int n = 0;
  std::string kind;  // in-place, replace, copy (conflict copy), rename, delete
  std::string path;  // relative, the document it was made on
  std::int64_t read_ns = 0, write_ns = 0;
};

struct Save {
  std::string ulid;
  std::int64_t sent_ns = 0, answered_ns = 0;
  std::string outcome;
};

// The second process: edits at random moments until `count` edits are made or time is up.
void outside_writer(const fs::path& root, std::vector<std::string> paths, int count, int seconds,
                    std::uint64_t seed, const fs::path& log_path) {
  std::mt19937_64 rng(seed);
  std::ofstream log(log_path, std::ios::trunc);
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  std::vector<bool> renamed(paths.size(), false), deleted(paths.size(), false);
  for (int n = 1; n <= count && Clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(200, 6000)(rng)));
    const std::size_t i = std::uniform_int_distribution<std::size_t>(0, paths.size() - 1)(rng);
    if (deleted[i]) continue;
    const fs::path file = root / paths[i];
    const int roll = std::uniform_int_distribution<int>(0, 99)(rng);
    OutsideEdit e;
    e.n = n;
    e.path = paths[i];
    e.read_ns = now_ns();
    auto text = slurp(file);
    if (!text) continue;
    const std::string marker = fmt::format("Outside edit {}.\n", n);
    bool done = false;
    // The last document is only ever deleted, once; the one before it renamed, once.
    if (i + 1 == paths.size() && roll < 10) {
      e.kind = "delete";
      std::error_code ec;
      done = fs::remove(file, ec);
      deleted[i] = done;
    } else if (i + 2 == paths.size() && !renamed[i] && roll < 10) {
      e.kind = "rename";
      const std::string to = fs::path(paths[i]).stem().string() + " moved.md";
      std::error_code ec;
      fs::rename(file, root / fs::path(paths[i]).parent_path() / to, ec);
      done = !ec;
      if (done) {
        renamed[i] = true;
        paths[i] = (fs::path(paths[i]).parent_path() / to).generic_string();
      }
    } else if (roll < 8) {
      e.kind = "copy";
      const fs::path copy = file.parent_path() / (file.stem().string() + " (conflicted copy " + std::to_string(n) + ").md");
      std::ofstream out(copy, std::ios::binary);
      out << *text << marker;
      done = static_cast<bool>(out);
    } else if (roll < 30) {
      e.kind = "replace";
      done = write_replacing(file, *text + marker, n);
    } else {
      e.kind = "in-place";
      done = write_in_place(file, *text + marker);
    }
    e.write_ns = now_ns();
    if (!done) continue;
    log << e.n << '\t' << e.kind << '\t' << e.read_ns << '\t' << e.write_ns << '\t' << e.path << '\n';
    log.flush();
    ++n;
  }
}

std::vector<OutsideEdit> read_edit_log(const fs::path& path) {
  std::vector<OutsideEdit> edits;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    OutsideEdit e;
    fields >> e.n >> e.kind >> e.read_ns >> e.write_ns;
    fields.ignore(1);
    std::getline(fields, e.path);
    edits.push_back(e);
  }
  return edits;
}

// Every Markdown text of the project: documents, conflict copies, trash, snapshots.
std::string all_project_text(const fs::path& root) {
  std::string all;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const auto name = it->path().filename().string();
    if (name.ends_with(".md") || it->path().string().find("/snapshots/") != std::string::npos)
      all += slurp(it->path()).value_or("");
  }
  return all;
}

struct AppDocument {
  std::string ulid, title, path;
  std::string body;  // what the application last read or saved
  std::string hash;
  bool outside_deleted = false;
};

class Run {
 public:
  explicit Run(const Options& o) : options_(o), rng_(o.seed), scratch_("velmora-outside", o.keep) {
    root_ = scratch_.path() / "Two Hands.velmora";
  }

  int run() {
    InvokeChild app(options_.invoke, scratch_.path() / "data");
    auto created = app.call("create_project_cmd", {{"path", root_.string()}, {"name", "Two Hands"}, {"language", nullptr}});
    if (!created || !created->ok) return setup_failed("create_project_cmd", created);
    for (int i = 1; i <= 6; ++i) {
      auto node = app.call("create_node", {{"args", {{"kind", "document"}, {"title", fmt::format("Scene {}", i)}}}});
      if (!node || !node->ok) return setup_failed("create_node", node);
      AppDocument d;
      d.ulid = node->value.value("ulid", "");
      d.title = node->value.value("title", "");
      d.path = node->value.value("disk_path", "");
      d.body = make_body(d.ulid, 0, 20000 + 40000 * static_cast<std::size_t>(i), rng_);
      auto saved = app.call("write_document_cmd", write_args(as_model(d), d.body, ""));
      if (!saved || !saved->ok) return setup_failed("write_document_cmd", saved);
      d.hash = saved->value.get<std::string>();
      docs_.push_back(d);
    }

    const fs::path log_path = scratch_.path() / "outside.log";
    std::vector<std::string> paths;
    for (const auto& d : docs_) paths.push_back(d.path);
    std::fflush(nullptr);
    const pid_t writer = ::fork();
    if (writer == 0) {
      outside_writer(root_, paths, options_.rounds, options_.seconds, options_.seed + 1, log_path);
      std::fflush(nullptr);
      ::_exit(0);
    }

    // The application's side: one save after another over random documents until the
    // outside writer is done.
    int app_edit = 0;
    for (;;) {
      int status = 0;
      if (::waitpid(writer, &status, WNOHANG) == writer) break;
      auto& d = docs_[std::uniform_int_distribution<std::size_t>(0, docs_.size() - 1)(rng_)];
      const std::string edit = fmt::format("App edit {}.\n", ++app_edit);
      save_with_retries(app, d, edit);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the watcher's reactions
    app.finish();

    const auto edits = read_edit_log(log_path);
    const std::string everything = all_project_text(root_);
    int found = 0, lost_in_window = 0, in_window = 0, deletes = 0, renames = 0, deleted_with_file = 0;
    // Edits of a file that the outside writer itself deleted afterwards went with the file.
    std::map<std::string, std::int64_t> deleted_at;
    for (const auto& e : edits)
      if (e.kind == "delete") deleted_at[e.path] = e.read_ns;
    std::map<std::string, int> by_kind, lost_by_kind;
    std::vector<std::string> faults = faults_;
    for (const auto& e : edits) {
      if (e.kind == "delete") {
        ++deletes;
        continue;
      }
      if (e.kind == "rename") {
        ++renames;
        continue;
      }
      if (const auto d = deleted_at.find(e.path); d != deleted_at.end() && e.write_ns < d->second) {
        ++deleted_with_file;
        continue;
      }
      ++by_kind[e.kind];
      const bool overlapped = overlaps_save(e);
      in_window += overlapped;
      if (everything.find(fmt::format("Outside edit {}.\n", e.n)) != std::string::npos) {
        ++found;
        continue;
      }
      ++lost_by_kind[e.kind];
      if (overlapped && e.kind == "in-place") {
        ++lost_in_window;
      } else if (overlapped) {
        faults.push_back(fmt::format("outside edit {} ({}, {}) is lost while a save of it was in flight", e.n,
                                     e.kind, e.path));
      } else {
        faults.push_back(fmt::format("outside edit {} ({}, {}) is lost and no save of it was in flight", e.n,
                                     e.kind, e.path));
      }
    }
    int app_found = 0;
    for (const auto& [edit, ulid] : acked_app_edits_)
      if (everything.find(edit) != std::string::npos) ++app_found;
    const int made = static_cast<int>(edits.size()) - deletes - renames - deleted_with_file;
    std::printf("outside-writers: seed %llu, %d outside edits made (%d in place, %d replacing, %d conflict copies), "
                "%d renames, %d deletes (taking %d earlier edits with them); %d edits found, %d lost (%d in place, %d replacing, "
                "%d conflict copies); %d edits landed while a save of their document was in flight, %d in-place ones of them "
                "lost there (written while the save took the file out); %zu saves, %d conflicts answered, %d re-reads caught an "
                "outside write half done; %d of %zu acknowledged app edits found\n",
                static_cast<unsigned long long>(options_.seed), made, by_kind["in-place"], by_kind["replace"],
                by_kind["copy"], renames, deletes, deleted_with_file, found, made - found, lost_by_kind["in-place"],
                lost_by_kind["replace"], lost_by_kind["copy"], in_window, lost_in_window, saves_.size(),
                conflicts_, torn_reads_, app_found, acked_app_edits_.size());
    for (const auto& f : faults) std::printf("FAULT: %s\n", f.c_str());
    if (options_.keep) write_timeline(edits, app);
    return faults.empty() ? 0 : 1;
  }

 private:
  int setup_failed(const char* what, const std::optional<Reply>& r) {
    std::printf("outside-writers: %s failed: %s\n", what, reply_text(r).c_str());
    return 2;
  }

  // With --keep: every save and outside edit in time order, for reading a failure.
  void write_timeline(const std::vector<OutsideEdit>& edits, const InvokeChild& app) const {
    std::vector<std::pair<std::int64_t, std::string>> lines;
    for (const auto& s : saves_) {
      const auto* d = find_doc(s.ulid);
      lines.emplace_back(s.sent_ns, fmt::format("save {} sent", d ? d->path : s.ulid));
      lines.emplace_back(s.answered_ns, fmt::format("save {} answered {}", d ? d->path : s.ulid, s.outcome));
    }
    for (const auto& e : edits) {
      lines.emplace_back(e.read_ns, fmt::format("outside {} {} read", e.n, e.path));
      lines.emplace_back(e.write_ns, fmt::format("outside {} {} {} written", e.n, e.kind, e.path));
    }
    std::sort(lines.begin(), lines.end());
    std::ofstream out(scratch_.path() / "timeline.txt");
    for (const auto& [t, text] : lines) out << t << ' ' << text << '\n';
    for (const auto& ev : app.events()) out << "event " << ev.dump().substr(0, 200) << '\n';
  }

  static DocumentModel as_model(const AppDocument& d) {
    DocumentModel m;
    m.ulid = d.ulid;
    m.title = d.title;
    m.path = d.path;
    return m;
  }

  bool overlaps_save(const OutsideEdit& e) const {
    for (const auto& s : saves_) {
      const auto* d = find_doc(s.ulid);
      if (!d || d->path != e.path) continue;
      if (e.write_ns >= s.sent_ns && e.read_ns <= s.answered_ns) return true;
    }
    return false;
  }

  const AppDocument* find_doc(const std::string& ulid) const {
    for (const auto& d : docs_)
      if (d.ulid == ulid) return &d;
    return nullptr;
  }

  // Saves `edit` appended to the body the application holds; on a conflict re-reads the file
  // and applies the edit to what it finds, as the interface's conflict handling does.
  void save_with_retries(InvokeChild& app, AppDocument& d, const std::string& edit) {
    for (int attempt = 0; attempt < 8; ++attempt) {
      const std::string body = d.body + edit;
      Save s{d.ulid, now_ns(), 0};
      auto reply = app.call("write_document_cmd", write_args(as_model(d), body, d.hash));
      s.answered_ns = now_ns();
      s.outcome = !reply ? "none" : reply->ok ? "ok" : reply->value.value("kind", "error") +
                  (reply->value.contains("details") && reply->value["details"].contains("mergedBody") ? "+merged" : "");
      saves_.push_back(s);
      if (!reply) {
        faults_.push_back("a save got no answer");
        return;
      }
      if (reply->ok) {
        d.body = body;
        d.hash = reply->value.get<std::string>();
        acked_app_edits_.emplace_back(edit, d.ulid);
        return;
      }
      if (reply->value.value("kind", "") != "conflict") {
        faults_.push_back("a save failed: " + reply_text(reply));
        return;
      }
      ++conflicts_;
      auto read = app.call("read_document_cmd", {{"path", d.path}});
      // An editor that truncates and then writes leaves an empty file for a moment; a read in
      // that moment yields a document without this node's id. The harness reads again, as a
      // careful interface would, and counts how often it happened.
      for (int again = 0; again < 20 && read && read->ok && read->value.value("ulid", "") != d.ulid; ++again) {
        if (again == 0) ++torn_reads_;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        read = app.call("read_document_cmd", {{"path", d.path}});
      }
      if (!read || !read->ok) {
        // Deleted or renamed away: the next save recreates the file from what the app holds.
        d.hash = "";
        continue;
      }
      d.body = read->value.value("body", "");
      d.hash = read->value.value("content_hash", "");
    }
  }

  Options options_;
  std::mt19937_64 rng_;
  Scratch scratch_;
  fs::path root_;
  std::vector<AppDocument> docs_;
  std::vector<Save> saves_;
  std::vector<std::pair<std::string, std::string>> acked_app_edits_;
  std::vector<std::string> faults_;
  int conflicts_ = 0;
  int torn_reads_ = 0;
};

}  // namespace
}  // namespace velmora::reliability

int main(int argc, char** argv) {
  try {
    const auto options = velmora::reliability::parse_options(argc, argv);
    velmora::reliability::quiet_library_logging();
    return velmora::reliability::Run(options).run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "outside_writers: %s\n", e.what());
    return 2;
  }
}
