// Crash consistency: a velmora-invoke child saves documents, reorganises the binder and
// comments in a loop; it is killed with SIGKILL at random moments, and after each kill the
// project folder is checked without the application (project_check.hpp) and then reopened, and
// the reopened project's own index must find every document by the words of the body it holds.
// With --in-flight N, up to N commands (on distinct documents) are sent at once before the kill.
// Usage: crash_consistency --invoke PATH [--rounds KILLS] [--seconds S] [--seed X] [--keep]
//                          [--in-flight N]
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string_view>
#include <vector>
#include <thread>

#include "harness_support.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::reliability {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// The numeric value of an Op indexes kWeights, kOpNames, latency_ and kill_counts_, so all the
// tables must keep this order. A new operation needs an entry in each of them and a case in
// next_operation.
enum class Op { create_document, create_folder, create_canvas, write, write_large, rename, move, trash, comment, reply };
constexpr Op kOps[] = {Op::create_document, Op::create_folder, Op::create_canvas, Op::write,   Op::write_large,
                       Op::rename,          Op::move,          Op::trash,         Op::comment, Op::reply};
// Relative weights of kOps.
constexpr int kWeights[] = {6, 2, 1, 24, 4, 6, 5, 1, 4, 3};
constexpr const char* kOpNames[] = {"create document", "create folder", "create canvas", "save",    "large save",
                                    "rename",          "move",          "trash",         "comment", "reply"};

// A command made ready but not yet sent, together with the model changes that follow from its
// outcome. Nothing enters the model until one of the callbacks runs. Both must hold a callable by
// then, since calling an empty std::function throws; that is why commands with nothing to record
// get an empty lambda.
struct Sent {
  Op op;
  std::string ulid;  // the document it changes, if any
  std::string cmd;
  Json args;
  std::function<void(const Reply&)> on_ok;  // the answer arrived: the change is acknowledged
  std::function<void()> on_unanswered;      // killed first: the change may or may not be there
};

// Drives the whole test. model_ holds what the child has acknowledged, and each cycle opens the
// project, compares it with the model, runs some answered operations and then kills the child with
// further commands outstanding.
class Run {
 public:
  Run(const Options& options, int in_flight)
      : options_(options), in_flight_(in_flight), rng_(options.seed), scratch_("velmora-crash", options.keep) {
    model_.root = scratch_.path() / "Kill Test.velmora";
    data_dir_ = scratch_.path() / "data";
    // Every operation starts with a guess of 5 ms, so the first kills have a sensible delay before
    // any real latency has been measured.
    latency_.fill(5000.0);
  }

  int run() {
    {
      InvokeChild child(options_.invoke, data_dir_);
      auto created = child.call("create_project_cmd",
                                {{"path", model_.root.string()}, {"name", "Kill Test"}, {"language", nullptr}});
      if (!created || !created->ok) {
        std::printf("crash-consistency: cannot create the project: %s\n", reply_text(created).c_str());
        return 2;
      }
      // A first folder and a few documents, so that every round has something to work on.
      for (const Op op : {Op::create_folder, Op::create_document, Op::create_document, Op::create_document}) {
        // The result is used without a test because the creation cases always return a command.
        // Running on_ok below is what puts the new folder and documents into the model for the
        // first cycle.
        auto sent = next_operation(op);
        auto reply = child.call(sent->cmd, sent->args);
        if (!reply || !reply->ok) {
          std::printf("crash-consistency: cannot set the project up: %s\n", reply_text(reply).c_str());
          return 2;
        }
        sent->on_ok(*reply);
      }
      child.finish();
    }
    const auto start = Clock::now();
    const auto bound = std::chrono::seconds(options_.seconds);
    while (kills_ < options_.rounds && Clock::now() - start < bound) cycle();

    std::printf("crash-consistency: seed %llu, %d kills survived (%d during open), %zu operations acknowledged, "
                "%zu document checks, %zu saves found complete in their new form after the kill, %zu comment "
                "store checks, at most %zu temporary leftovers, at most %zu torn unacknowledged canvases, %zu live "
                "index checks, %d commands in flight at most, %zu faults\n",
                static_cast<unsigned long long>(options_.seed), kills_, kills_in_open_, acked_, documents_checked_,
                documents_new_, comment_stores_, leftovers_, torn_canvases_, index_checks_, in_flight_,
                faults_.size());
    std::printf("crash-consistency: kills by operation in flight:");
    // Counts commands in flight rather than kills: with several in flight, one kill adds to
    // several counters, and kills during open add to none.
    for (std::size_t i = 0; i < std::size(kOps); ++i)
      if (kill_counts_[i]) std::printf(" %s %d", kOpNames[i], kill_counts_[i]);
    std::printf("\n");
    for (const auto& name : unavailable_) std::printf("crash-consistency: not exercised (no body yet): %s\n", name.c_str());
    for (const auto& f : faults_) std::printf("FAULT: %s\n", f.c_str());
    return faults_.empty() ? 0 : 1;
  }

 private:
  // The tag is the number of kills so far. A fault found while reopening therefore carries the
  // number of the kill that preceded it.
  void fault(std::string text) { faults_.push_back(fmt::format("[kill {}] {}", kills_, std::move(text))); }

  void cycle() {
    InvokeChild child(options_.invoke, data_dir_);
    const Json open_args = {{"path", model_.root.string()}};
    // About one cycle in eight is killed while the project is still opening. No change has been
    // requested by then, so the model stays as it is and the folder must still match it.
    if (chance(0.12)) {
      const auto id = child.send("open_project_cmd", open_args);
      // The delay is drawn from zero up to 1.3 times the last measured open, so most kills land
      // inside the opening and some just after it. With the initial 20000 µs the range is 0 to
      // 26000 µs.
      sleep_random(open_latency_us_ * 1.3);
      child.kill_now();
      (void)id;
      ++kills_in_open_;
      after_kill();
      return;
    }
    const auto t0 = Clock::now();
    auto opened = child.call("open_project_cmd", open_args);
    open_latency_us_ = static_cast<double>(std::chrono::duration_cast<microseconds>(Clock::now() - t0).count());
    if (!opened || !opened->ok) {
      fault("the project does not open after the kill: " + reply_text(opened));
      // Reaching the round limit ends the loop in run(). The fault is recorded first because its
      // tag is taken from kills_.
      kills_ = options_.rounds;  // nothing more can be learnt
      return;
    }
    // The model is brought in line with the reopened project first, since the index check and the
    // operations below both work from it.
    for (auto& f : resync_model(child, model_)) fault(std::move(f));
    check_live_index(child);

    // Between 3 and 14 attempts; one that cannot apply to the present model uses up its turn.
    std::uniform_int_distribution<int> count(3, 14);
    for (int i = count(rng_); i > 0; --i) {
      auto sent = next_operation();
      if (!sent) continue;
      const auto started = Clock::now();
      auto reply = child.call(sent->cmd, sent->args);
      note_latency(sent->op, Clock::now() - started);
      // Nobody has killed the child at this point, so silence is itself a fault. The cycle ends
      // without counting a kill, and the next one starts a new child.
      if (!reply) {
        fault(fmt::format("{} got no answer", kOpNames[static_cast<int>(sent->op)]));
        return;
      }
      // A command the program does not offer is no fault. Its name is kept once in the set and
      // listed in the final summary.
      if (is_unavailable(*reply)) {
        unavailable_.insert(sent->cmd);
        continue;
      }
      if (!reply->ok) {
        fault(fmt::format("{} failed: {}", kOpNames[static_cast<int>(sent->op)], reply_text(reply)));
        continue;
      }
      ++acked_;
      sent->on_ok(*reply);
    }

    // The operations the kill lands in.
    std::vector<std::pair<std::int64_t, Sent>> sent;
    // Creations have an empty ulid and are not limited by this set.
    std::set<std::string> touched;
    double wait_us = 0.0;
    // Commands that cannot apply and repeated documents both cost an attempt, so the loop ends
    // even when there are too few documents. With in_flight_ 3 it makes at most 15 attempts and
    // may send fewer than 3 commands.
    for (int attempt = 0; attempt < 5 * in_flight_ && static_cast<int>(sent.size()) < in_flight_; ++attempt) {
      auto next = next_operation();
      if (!next) continue;
      // One command per document: the model keeps one body in flight for each.
      if (!next->ulid.empty() && !touched.insert(next->ulid).second) continue;
      // The slowest command sets the range of the delay, so that the kill can also land late in
      // that one.
      wait_us = std::max(wait_us, latency_[static_cast<int>(next->op)]);
      const auto id = child.send(next->cmd, next->args);
      sent.emplace_back(id, std::move(*next));
    }
    if (sent.empty()) return after_kill();
    sleep_random(wait_us * 1.3);
    child.kill_now();
    for (auto& [id, s] : sent) {
      ++kill_counts_[static_cast<int>(s.op)];
      bool answered = false;
      // An answer may have arrived before the kill without having been read. Such a command counts
      // as acknowledged and its change is recorded as done. A refusal or an unavailable command
      // takes the on_unanswered path, as silence does.
      for (const auto& r : child.stray_replies()) {
        if (r.id == Json(id) && r.ok && !is_unavailable(r)) {
          s.on_ok(r);
          answered = true;
        }
      }
      if (!answered) s.on_unanswered();
    }
    after_kill();
  }

  // The reopened project's index must hold the body each document has on disk: its first line
  // ("Save <n> of <ulid>.") is found, by the words no other save of it holds.
  void check_live_index(InvokeChild& child) {
    for (const auto& [ulid, doc] : model_.documents) {
      if (doc.trashed || !doc.acked_body.starts_with("Save ")) continue;
      const auto of = doc.acked_body.find(" of ");
      if (of == std::string::npos) continue;
      // "Save " is 5 characters long. For "Save 17 of X." the " of " is found at 7, so substr(5,
      // 2) gives "17" and the query is "17 X".
      const std::string query = doc.acked_body.substr(5, of - 5) + " " + ulid;
      auto found = child.call("search_documents", {{"query", query}, {"filters", nullptr}});
      ++index_checks_;
      // One failed search ends the check, so a broken search gives one fault instead of one for
      // each remaining document.
      if (!found || !found->ok || !found->value.is_array()) {
        fault("search failed after reopening: " + reply_text(found));
        return;
      }
      bool hit = false;
      for (const auto& h : found->value) hit = hit || h.value("ulid", "") == ulid;
      if (!hit) fault(fmt::format("the reopened index does not find document {} by its body (\"{}\")", ulid, query));
    }
  }

  // Raises kills_ before checking, so the faults found here carry the number of this kill.
  // Documents and comment stores are summed over the run, while leftovers and torn canvases keep
  // the largest number seen in a single check.
  void after_kill() {
    ++kills_;
    const auto report = check_project_folder(model_, scratch_.path() / "check");
    documents_checked_ += report.documents_checked;
    documents_new_ += report.documents_new;
    comment_stores_ += report.comment_stores;
    leftovers_ = std::max(leftovers_, report.temp_leftovers);
    torn_canvases_ = std::max(torn_canvases_, report.torn_new_canvases);
    for (const auto& f : report.faults) fault(f);
  }

  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  // Sleeps a uniformly random time up to max_us. The upper limit is at least 50 µs, which keeps
  // the range from collapsing when a measured latency is very small.
  void sleep_random(double max_us) {
    std::uniform_real_distribution<double> d(0.0, std::max(max_us, 50.0));
    std::this_thread::sleep_for(microseconds(static_cast<long>(d(rng_))));
  }

  // A running average that gives the newest sample 30 percent: an old value of 5000 µs and a
  // sample of 10000 µs give 3500 + 3000 = 6500 µs. One slow answer thus shifts the kill window
  // only in part.
  void note_latency(Op op, Clock::duration took) {
    auto& l = latency_[static_cast<int>(op)];
    l = 0.7 * l + 0.3 * static_cast<double>(std::chrono::duration_cast<microseconds>(took).count());
  }

  // Returns null when no document is live. The pointer is meant for use within next_operation; the
  // callbacks keep the ulid and look the document up again, because the model may have changed
  // before they run.
  DocumentModel* random_document() {
    std::vector<DocumentModel*> live;
    for (auto& [u, d] : model_.documents)
      if (!d.trashed) live.push_back(&d);
    if (live.empty()) return nullptr;
    return live[std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(rng_)];
  }

  // A null parent is chosen when no folder is known, and otherwise in 40 percent of the draws.
  Json random_parent() {
    if (model_.folders.empty() || chance(0.4)) return nullptr;
    return model_.folders[std::uniform_int_distribution<std::size_t>(0, model_.folders.size() - 1)(rng_)];
  }

  // The weights add up to 56, so an ordinary save comes up in 24 of 56 draws, about 43 percent,
  // and trashing in 1 of 56.
  std::optional<Sent> next_operation() {
    std::discrete_distribution<int> pick(std::begin(kWeights), std::end(kWeights));
    return next_operation(kOps[pick(rng_)]);
  }

  // Builds the command without sending it, or returns nullopt when the model has nothing it can
  // act on. The serial number is used up either way, so no two saves in a run share the number in
  // their first line, on which the index check relies.
  std::optional<Sent> next_operation(Op op) {
    const int n = ++serial_;
    switch (op) {
      case Op::create_document:
      case Op::create_folder:
      case Op::create_canvas: {
        const char* kind = op == Op::create_document ? "document" : op == Op::create_folder ? "folder" : "canvas";
        const std::string title = fmt::format("{} {}", op == Op::create_folder ? "Part" : "Chapter", n);
        Sent s{op, "", "create_node", {{"args", {{"kind", kind}, {"title", title}, {"parent_ulid", random_parent()}}}}, {}, [] {}};
        // The ulid is known only from the answer, so an unanswered creation has nothing to record
        // here.
        s.on_ok = [this, op](const Reply& r) {
          const std::string ulid = r.value.value("ulid", "");
          if (op == Op::create_folder) {
            model_.folders.push_back(ulid);
          } else if (op == Op::create_canvas) {
            model_.acked_canvases.insert(ulid);
          } else {
            DocumentModel d;
            d.ulid = ulid;
            d.title = r.value.value("title", "");
            d.path = r.value.value("disk_path", "");
            d.hash = "";  // unknown until read; the next save goes without the check
            model_.documents[ulid] = d;
          }
        };
        return s;
      }
      case Op::write:
      case Op::write_large: {
        DocumentModel* d = random_document();
        if (!d) return std::nullopt;
        const std::size_t size = op == Op::write_large
                                     ? std::uniform_int_distribution<std::size_t>(1 << 20, 4 << 20)(rng_)
                                     : std::uniform_int_distribution<std::size_t>(200, 60000)(rng_);
        // Both callbacks share one copy of the body, which can run to megabytes; copying or moving
        // the Sent does not duplicate it.
        auto body = std::make_shared<std::string>(make_body(d->ulid, static_cast<std::uint64_t>(n), size, rng_));
        Sent s{op, d->ulid, "write_document_cmd", write_args(*d, *body, d->hash), {}, {}};
        const std::string ulid = d->ulid;
        s.on_ok = [this, ulid, body](const Reply& r) {
          auto& doc = model_.documents[ulid];
          doc.acked_body = *body;
          doc.pending_body.reset();
          doc.hash = r.value.is_string() ? r.value.get<std::string>() : "";
        };
        // acked_body and hash stay untouched, so the model now holds both bodies the disk may
        // have. There is room for one pending body, hence the limit of one command per document in
        // flight.
        s.on_unanswered = [this, ulid, body] { model_.documents[ulid].pending_body = *body; };
        return s;
      }
      case Op::rename: {
        DocumentModel* d = random_document();
        if (!d) return std::nullopt;
        const std::string ulid = d->ulid, title = fmt::format("Renamed {}", n);
        Sent s{op, ulid, "rename_node", {{"ulid", ulid}, {"newTitle", title}}, {}, [] {}};
        s.on_ok = [this, ulid](const Reply& r) {
          auto& doc = model_.documents[ulid];
          // The title and path are taken from the answer, not from the request; a field missing
          // there leaves the old value.
          doc.title = r.value.value("title", doc.title);
          doc.path = r.value.value("disk_path", doc.path);
        };
        return s;
      }
      case Op::move: {
        DocumentModel* d = random_document();
        if (!d) return std::nullopt;
        const std::string ulid = d->ulid;
        Sent s{op, ulid, "move_node", {{"ulid", ulid}, {"newParentUlid", random_parent()}, {"newOrder", 0}}, {}, [] {}};
        s.on_ok = [this, ulid](const Reply& r) {
          auto& doc = model_.documents[ulid];
          doc.path = r.value.value("new_disk_path", doc.path);
        };
        return s;
      }
      case Op::trash: {
        DocumentModel* d = random_document();
        // Trashed documents stay in the map and count here too. The set-up makes three, so
        // trashing has to wait for a fourth.
        if (!d || model_.documents.size() < 4) return std::nullopt;
        const std::string ulid = d->ulid;
        Sent s{op, ulid, "trash_node", {{"ulid", ulid}}, {}, {}};
        s.on_ok = [this, ulid](const Reply&) { model_.documents[ulid].trashed = true; };
        // Trashed or not, the document stays on disk; it is no longer listed when trashed.
        s.on_unanswered = [this, ulid] { model_.documents[ulid].trashed = true; };
        return s;
      }
      case Op::comment:
      case Op::reply: {
        DocumentModel* d = random_document();
        if (!d) return std::nullopt;
        const std::string node = d->ulid;
        auto& known = model_.comments[node];
        if (op == Op::reply) {
          // A reply needs a comment that was acknowledged earlier. It leaves no trace in the
          // model, which keeps comment ids only.
          if (known.empty()) return std::nullopt;
          const std::string id = *known.begin();
          Sent s{op, node, "add_comment_reply_cmd",
                 {{"nodeUlid", node}, {"commentId", id}, {"text", fmt::format("Reply {}", n)}, {"author", "Editor"},
                  {"at", "2024-05-06T07:08:09"}},
                 [](const Reply&) {}, [] {}};
          return s;
        }
        // The id is made here and sent along, so it is known before the answer, but it enters the
        // model only once the comment is acknowledged.
        const std::string id = util_io::new_ulid();
        Sent s{op, node, "create_comment_cmd",
               {{"nodeUlid", node}, {"commentId", id}, {"quote", "the harbour"}, {"text", fmt::format("Note {}", n)},
                {"author", "Writer"}, {"at", "2024-05-06T07:08:09"}},
               {}, [] {}};
        s.on_ok = [this, node, id](const Reply&) { model_.comments[node].insert(id); };
        return s;
      }
    }
    return std::nullopt;
  }

  Options options_;
  int in_flight_ = 1;
  // Choices, sizes and delays are all drawn from this one generator. The same seed gives the same
  // numbers, though measured latencies also affect when a kill lands.
  std::mt19937_64 rng_;
  Scratch scratch_;
  std::filesystem::path data_dir_;
  ProjectModel model_;
  // Average answer time in microseconds, indexed by Op, fed by the commands that are sent one at a
  // time.
  std::array<double, std::size(kOps)> latency_{};
  std::array<int, std::size(kOps)> kill_counts_{};
  double open_latency_us_ = 20000.0;
  int serial_ = 0;
  int kills_ = 0, kills_in_open_ = 0;
  std::size_t acked_ = 0, documents_checked_ = 0, documents_new_ = 0, comment_stores_ = 0, leftovers_ = 0,
              torn_canvases_ = 0, index_checks_ = 0;
  std::set<std::string> unavailable_;
  std::vector<std::string> faults_;
};

}  // namespace
}  // namespace velmora::reliability

// Exits with 0 when no fault was found, 1 when there were faults, and 2 when the set-up failed or
// an exception was thrown, such as by std::stoi on a value that is not a number.
int main(int argc, char** argv) {
  try {
    // --in-flight is this harness's own option; the shared ones go to parse_options.
    int in_flight = 1;
    std::vector<char*> shared;
    for (int i = 0; i < argc; ++i) {
      if (std::string_view(argv[i]) == "--in-flight" && i + 1 < argc) {
        // Values below 1 are raised to 1, since with 0 no command would be sent before the kill.
        in_flight = std::max(1, std::stoi(argv[++i]));
      } else {
        shared.push_back(argv[i]);
      }
    }
    const auto options = velmora::reliability::parse_options(static_cast<int>(shared.size()), shared.data());
    velmora::reliability::quiet_library_logging();
    return velmora::reliability::Run(options, in_flight).run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "crash_consistency: %s\n", e.what());
    return 2;
  }
}
