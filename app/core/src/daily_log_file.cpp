/*
 * Appends log lines to one file per UTC day from a background thread, so that callers don't wait
 * for the disk. enqueue puts a line and its time into a bounded queue under mutex_, and run takes
 * the whole queue at once and writes it with the lock released. flush waits until the queue is
 * empty and no batch is being written. Once the worker runs, only it touches file_ and file_name_,
 * which is why they need no lock.
 */
#include "velmora/app/daily_log_file.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

namespace velmora::app {

namespace fs = std::filesystem;
using std::chrono::system_clock;

std::string log_file_name(system_clock::time_point when) {
  const std::time_t t = system_clock::to_time_t(when);
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so 5 March 2024 arrives as 124, 2, 5 and is
  // written 2024-03-05.
  gmtime_r(&t, &tm);
  return fmt::format("{}{:04}-{:02}-{:02}", kLogFilePrefix, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Age comes from the file's last modification, not from the date in its name. Errors are passed
// over, so a clean-up that fails never stops the caller.
void remove_old_logs(const fs::path& dir, system_clock::time_point now) {
  const auto limit = now - kLogRetention;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    // Files without the log prefix are left alone, whatever their age.
    if (name.size() < kLogFilePrefix.size() || std::string_view(name).substr(0, kLogFilePrefix.size()) != kLogFilePrefix) {
      continue;
    }
    // Has its own error code, so one unreadable entry is skipped while ec keeps reporting on the
    // directory walk.
    std::error_code time_ec;
    auto modified = fs::last_write_time(it->path(), time_ec);
    if (time_ec) continue;
    if (std::chrono::file_clock::to_sys(modified) < limit) {
      std::error_code remove_ec;
      fs::remove(it->path(), remove_ec);
    }
  }
}

DailyLogWriter::DailyLogWriter(fs::path dir, std::size_t capacity) : dir_(std::move(dir)), capacity_(capacity) {}

// The file is opened before the thread starts, so a folder that can't be written is reported to
// the caller. Without a worker, lines stay in the queue and flush returns at once.
std::expected<std::unique_ptr<DailyLogWriter>, std::string> DailyLogWriter::open(fs::path dir,
                                                                                  system_clock::time_point now,
                                                                                  std::size_t capacity,
                                                                                  bool start_worker) {
  std::unique_ptr<DailyLogWriter> writer(new DailyLogWriter(std::move(dir), capacity));
  const std::string name = log_file_name(now);
  if (!writer->open_file(name)) {
    return std::unexpected(
        fmt::format("could not open the log file {}: {}", (writer->dir_ / name).string(), std::strerror(errno)));
  }
  if (start_worker) writer->start();
  return writer;
}

bool DailyLogWriter::open_file(const std::string& name) {
  // Opens into a local stream first: if that fails, the current file and its name stay in use, and
  // the next line of the new day tries again.
  std::ofstream next(dir_ / name, std::ios::app | std::ios::binary);
  if (!next) return false;
  file_ = std::move(next);
  file_name_ = name;
  return true;
}

void DailyLogWriter::start() {
  if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
}

DailyLogWriter::~DailyLogWriter() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the worker can't miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  // The join lasts until the queue is drained, because run returns only when it is empty.
  if (worker_.joinable()) worker_.join();
}

bool DailyLogWriter::enqueue(system_clock::time_point when, std::string line) {
  {
    std::lock_guard lock(mutex_);
    // A full queue drops the new line and counts it instead of blocking the caller. Lines already
    // taken into a batch no longer count towards the capacity.
    if (queue_.size() >= capacity_) {
      ++dropped_;
      return false;
    }
    queue_.emplace_back(when, std::move(line));
  }
  wake_.notify_one();
  return true;
}

void DailyLogWriter::flush() {
  std::unique_lock lock(mutex_);
  // With no worker nothing would ever empty the queue, so waiting here would not end.
  if (!worker_.joinable()) return;
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

std::uint64_t DailyLogWriter::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

std::size_t DailyLogWriter::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void DailyLogWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) {
      if (stopping_) return;
      continue;
    }
    auto batch = std::move(queue_);
    // A moved-from container has an unspecified content, so it is emptied explicitly before reuse.
    queue_.clear();
    // Raised before the lock is released; otherwise flush could see an empty queue while this
    // batch is still unwritten.
    busy_ = true;
    lock.unlock();
    for (auto& [when, line] : batch) {
      // A new UTC day starts a new file with its first line.
      const std::string name = log_file_name(when);
      if (name != file_name_) {
        file_.flush();
        (void)open_file(name);
      }
      file_ << line;
    }
    file_.flush();
    lock.lock();
    busy_ = false;
    // Lines that arrived during the write get another round before waiting callers are woken.
    if (queue_.empty()) idle_.notify_all();
  }
}

}  // namespace velmora::app
