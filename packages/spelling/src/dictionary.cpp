#include "velmora/spelling/dictionary.hpp"

#include <hunspell/hunspell.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <thread>

#include "velmora/util-io/log.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::spelling {

namespace {

constexpr std::string_view kLogTarget = "spelling::hunspell";
using Clock = std::chrono::steady_clock;

// Words reach Hunspell in the dictionary's own encoding (almost always UTF-8).
class Encoding {
 public:
  explicit Encoding(const char* name) {
    if (name == nullptr || std::strcmp(name, "UTF-8") == 0 || std::strcmp(name, "utf-8") == 0) return;
    UErrorCode status = U_ZERO_ERROR;
    converter_ = ucnv_open(name, &status);
    if (U_FAILURE(status)) {
      converter_ = nullptr;
      return;
    }
    name_ = name;
  }
  ~Encoding() {
    if (converter_) ucnv_close(converter_);
  }
  Encoding(const Encoding&) = delete;
  Encoding& operator=(const Encoding&) = delete;

  std::string to_dictionary(const std::string& utf8) const {
    if (!converter_) return utf8;
    return convert(utf8, "UTF-8", name_.c_str());
  }
  std::string from_dictionary(const std::string& bytes) const {
    if (!converter_) return bytes;
    return convert(bytes, name_.c_str(), "UTF-8");
  }

 private:
  static std::string convert(const std::string& in, const char* from, const char* to) {
    std::string out(in.size() * 4 + 4, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_convert(to, from, out.data(), static_cast<int32_t>(out.size()), in.data(),
                                   static_cast<int32_t>(in.size()), &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(n));
    return out;
  }
  UConverter* converter_ = nullptr;
  std::string name_;
};

constexpr std::string_view kTypographicApostrophe = "\u2019";

// The dictionaries spell contractions with the plain apostrophe; the typographic one that a
// writer or a word processor puts in is asked as that.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string plain_apostrophes(const std::string& word) { return replace_all(word, kTypographicApostrophe, "'"); }

}  // namespace

// The handle and the one thread that calls it. Jobs run one at a time, urgent ones (a writer
// waiting for suggestions) before those queued earlier; each job's flag says when it has run.
// A suggestion job names its word and keeps its answer, so that a writer asking for a word
// already queued or being made takes that job's answer instead of making it twice.
struct Dictionary::Core {
  Hunhandle* handle = nullptr;
  std::unique_ptr<Encoding> encoding;
  std::mutex mutex;
  std::condition_variable wake;  // the worker: a job or the stop
  std::condition_variable done;  // the callers: progress
  struct Job {
    std::function<void()> run;
    std::shared_ptr<bool> done;
    std::optional<std::string> suggesting = {};            // the word of a suggestion job
    std::shared_ptr<std::vector<std::string>> answer = {};  // its suggestions, once done
    bool ahead = false;                                     // queued by `suggest_later`, nobody waiting
  };
  std::deque<Job> jobs;
  bool stop = false;
  bool running = false;  // a job is being run
  Job current;           // the job being run (its flag and tag; `run` is moved out)

  ~Core() {
    if (handle) Hunspell_destroy(handle);
  }

  std::optional<std::pair<std::filesystem::path, std::filesystem::path>> load_first;  // read by the worker

  static void work(std::shared_ptr<Core> core) {
    // Before any job, urgent ones included: they all need the handle.
    if (core->load_first) core->load(core->load_first->first, core->load_first->second);
    std::unique_lock lock(core->mutex);
    for (;;) {
      core->wake.wait(lock, [&] { return core->stop || !core->jobs.empty(); });
      if (core->jobs.empty()) break;  // stopped and drained
      auto run = std::move(core->jobs.front().run);
      core->current = std::move(core->jobs.front());
      core->jobs.pop_front();
      core->running = true;
      lock.unlock();
      run();
      run = nullptr;  // what it captured goes before the callers are told
      lock.lock();
      core->running = false;
      *core->current.done = true;
      core->current = {};
      core->done.notify_all();
    }
    // The last reference may be this one: the handle goes with it, outside the lock.
    lock.unlock();
    core.reset();
  }

  // Queues a job; its flag turns true (under the mutex) once it has run.
  std::shared_ptr<bool> submit(std::function<void()> run, bool urgent = false) {
    std::lock_guard lock(mutex);
    return submit_locked({std::move(run), std::make_shared<bool>(false)}, urgent).done;
  }
  const Job& submit_locked(Job job, bool urgent) {
    wake.notify_one();
    if (urgent) return jobs.emplace_front(std::move(job));
    return jobs.emplace_back(std::move(job));
  }

  // With the mutex held: the job making suggestions for `word`, moved to the front when it is
  // still queued; a new urgent one when there is none.
  std::pair<std::shared_ptr<bool>, std::shared_ptr<std::vector<std::string>>> suggestion_job(const std::string& word);

  void load(const std::filesystem::path& aff, const std::filesystem::path& dic) {
    handle = Hunspell_create(aff.c_str(), dic.c_str());
    encoding = std::make_unique<Encoding>(handle ? Hunspell_get_dic_encoding(handle) : nullptr);
  }
};

std::shared_ptr<Dictionary> Dictionary::open(const std::filesystem::path& aff, const std::filesystem::path& dic,
                                             bool load_on_worker) {
  auto core = std::make_shared<Core>();
  if (load_on_worker) {
    core->load_first.emplace(aff, dic);
  } else {
    core->load(aff, dic);
  }
  std::thread(&Core::work, core).detach();
  return std::shared_ptr<Dictionary>(new Dictionary(std::move(core)));
}

Dictionary::~Dictionary() {
  std::lock_guard lock(core_->mutex);
  core_->stop = true;
  core_->wake.notify_one();
}

std::vector<bool> Dictionary::spell(const std::vector<std::string>& words, std::chrono::milliseconds bound) {
  std::vector<bool> verdicts(words.size(), false);
  if (words.empty()) return verdicts;
  // Shared with the worker, which outlives this call when a word overruns.
  struct Batch {
    std::vector<std::string> words;
    std::vector<char> correct;
    bool begun = false;
    std::size_t next = 0;       // the word being checked
    Clock::time_point started;  // when it was begun
    bool abandoned = false;
  };
  auto batch = std::make_shared<Batch>();
  batch->words = words;
  batch->correct.assign(words.size(), 0);
  Core& core = *core_;
  const auto queued_at = Clock::now();
  std::unique_lock lock(core.mutex);
  // A handle still reserved by an overrunning call: a long request gives up at once.
  if (core.running && words.size() > kMaxPendingWords) {
    util_io::log_warn(kLogTarget, "spellcheck: dictionary busy, {} words given up", words.size());
    return verdicts;
  }
  lock.unlock();
  const auto done = core.submit([batch, raw = &core] {
    for (std::size_t i = 0; i < batch->words.size(); ++i) {
      {
        std::lock_guard held(raw->mutex);
        if (batch->abandoned) return;
        batch->begun = true;
        batch->next = i;
        batch->started = Clock::now();
      }
      const std::string asked = raw->encoding->to_dictionary(plain_apostrophes(batch->words[i]));
      batch->correct[i] = raw->handle != nullptr && Hunspell_spell(raw->handle, asked.c_str()) != 0;
    }
  });
  lock.lock();
  while (!*done) {
    const auto deadline = batch->begun ? batch->started + bound : queued_at + bound;
    if (Clock::now() < deadline) {
      core.done.wait_until(lock, deadline);
      continue;
    }
    // The word being checked (or the wait for the handle) overran: it and the words after it
    // are given up; the handle stays reserved until the call returns.
    batch->abandoned = true;
    const std::size_t at = batch->begun ? batch->next : 0;
    util_io::log_warn(kLogTarget, "spellcheck: check gave up after {} ms at word {} of {}", bound.count(), at + 1,
                      words.size());
    for (std::size_t i = 0; i < at; ++i) verdicts[i] = batch->correct[i] != 0;
    return verdicts;
  }
  for (std::size_t i = 0; i < words.size(); ++i) verdicts[i] = batch->correct[i] != 0;
  return verdicts;
}

namespace {

std::vector<std::string> suggestions_of(Hunhandle* handle, const Encoding& encoding, const std::string& word) {
  std::vector<std::string> out;
  if (handle == nullptr) return out;
  // A word written with typographic apostrophes gets its suggestions written so too.
  const bool typographic = word.find(kTypographicApostrophe) != std::string::npos;
  char** list = nullptr;
  const int n = Hunspell_suggest(handle, &list, encoding.to_dictionary(plain_apostrophes(word)).c_str());
  if (n > 0 && list != nullptr) {
    for (int i = 0; i < n; ++i) {
      if (list[i] == nullptr) {
        util_io::log_warn(kLogTarget, "spellcheck: a suggestion was missing");
        continue;
      }
      std::string text = encoding.from_dictionary(list[i]);
      if (text.empty() || !util_io::is_valid_utf8(text)) {
        util_io::log_warn(kLogTarget, "spellcheck: a suggestion was not valid UTF-8");
        continue;
      }
      out.push_back(typographic ? replace_all(std::move(text), "'", kTypographicApostrophe) : std::move(text));
    }
  }
  if (list != nullptr) Hunspell_free_list(handle, &list, n);
  return out;
}

}  // namespace

std::pair<std::shared_ptr<bool>, std::shared_ptr<std::vector<std::string>>> Dictionary::Core::suggestion_job(
    const std::string& word) {
  if (running && current.suggesting == word) return {current.done, current.answer};
  for (auto it = jobs.begin(); it != jobs.end(); ++it) {
    if (it->suggesting != word) continue;
    Job job = std::move(*it);
    job.ahead = false;
    jobs.erase(it);
    const Job& front = submit_locked(std::move(job), true);
    return {front.done, front.answer};
  }
  auto answer = std::make_shared<std::vector<std::string>>();
  const Job& job = submit_locked(
      {[answer, word, raw = this] { *answer = suggestions_of(raw->handle, *raw->encoding, word); },
       std::make_shared<bool>(false), word, answer},
      true);
  return {job.done, job.answer};
}

std::optional<std::vector<std::string>> Dictionary::suggest(const std::string& word, std::chrono::milliseconds bound) {
  Core& core = *core_;
  std::unique_lock lock(core.mutex);
  const auto [done, answer] = core.suggestion_job(word);
  if (!core.done.wait_until(lock, Clock::now() + bound, [&] { return *done; })) {
    util_io::log_warn(kLogTarget, "spellcheck: suggestions gave up after {} ms", bound.count());
    return std::nullopt;
  }
  return *answer;  // a copy: a job made ahead may have other askers
}

void Dictionary::suggest_later(const std::string& word, std::function<void(std::vector<std::string>)> store) {
  auto answer = std::make_shared<std::vector<std::string>>();
  std::lock_guard lock(core_->mutex);
  // Already on its way (asked ahead by an earlier check): that job's answer is stored too.
  if (core_->running && core_->current.suggesting == word) return;
  std::size_t queued_ahead = 0;
  for (const auto& job : core_->jobs) {
    if (job.suggesting == word) return;
    queued_ahead += job.ahead ? 1 : 0;
  }
  // The oldest made-ahead job goes when the queue is full: its word was checked longest ago,
  // and a writer who keeps scrolling through unknown words must not grow the queue for ever.
  if (queued_ahead >= kMaxQueuedAhead) {
    core_->jobs.erase(std::ranges::find_if(core_->jobs, [](const Core::Job& j) { return j.ahead; }));
  }
  core_->submit_locked({[answer, word, store = std::move(store), raw = core_.get()] {
                          *answer = suggestions_of(raw->handle, *raw->encoding, word);
                          store(*answer);
                        },
                        std::make_shared<bool>(false), word, answer, true},
                       false);
}

}  // namespace velmora::spelling
