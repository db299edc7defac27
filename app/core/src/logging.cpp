#include "velmora/app/logging.hpp"

#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <system_error>
#include <utility>

#include "velmora/app/app.hpp"
#include "velmora/app/folders.hpp"
#include "velmora/util-io/file_read.hpp"

namespace velmora::app {

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

const std::vector<LogDirective>& defaults() {
  static const std::vector<LogDirective> d = {
      {"velmora", FilterLevel::info},
      {"velmora_app::commands::cloud_sync", FilterLevel::debug},
      {"command_api", FilterLevel::info},
      {"story_bible", FilterLevel::info},
      {"cloud_sync", FilterLevel::debug},
      {"project_manager", FilterLevel::info},
      {"frontend", FilterLevel::info},
      {"assistant", FilterLevel::info},
  };
  return d;
}

std::optional<FilterLevel> parse_level(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "off") return FilterLevel::off;
  if (lower == "error") return FilterLevel::error;
  if (lower == "warn" || lower == "warning") return FilterLevel::warn;
  if (lower == "info") return FilterLevel::info;
  if (lower == "debug") return FilterLevel::debug;
  if (lower == "trace") return FilterLevel::trace;
  return std::nullopt;
}

bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  return std::all_of(target.begin(), target.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.';
  });
}

FilterLevel severity(util_io::LogLevel level) {
  switch (level) {
    case util_io::LogLevel::error: return FilterLevel::error;
    case util_io::LogLevel::warn: return FilterLevel::warn;
    case util_io::LogLevel::info: return FilterLevel::info;
    case util_io::LogLevel::debug: return FilterLevel::debug;
  }
  return FilterLevel::info;
}

std::string_view level_label(util_io::LogLevel level) {
  switch (level) {
    case util_io::LogLevel::error: return "ERROR";
    case util_io::LogLevel::warn: return " WARN";
    case util_io::LogLevel::info: return " INFO";
    case util_io::LogLevel::debug: return "DEBUG";
  }
  return " INFO";
}

std::string_view level_colour(util_io::LogLevel level) {
  switch (level) {
    case util_io::LogLevel::error: return "\x1b[31m";
    case util_io::LogLevel::warn: return "\x1b[33m";
    case util_io::LogLevel::info: return "\x1b[32m";
    case util_io::LogLevel::debug: return "\x1b[34m";
  }
  return "";
}

std::tm utc(system_clock::time_point when) {
  std::time_t t = system_clock::to_time_t(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

std::string field_value(std::string_view value) {
  bool plain = !value.empty() && std::none_of(value.begin(), value.end(), [](char c) {
    return c == ' ' || c == '"' || c == '\\' || c == '=' || static_cast<unsigned char>(c) < 0x20;
  });
  if (plain) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::span<const LogDirective> default_log_directives() { return defaults(); }

std::optional<LogDirective> parse_log_directive(std::string_view text) {
  text = util_io::trim_ascii(text);
  if (text.empty() || text.find_first_of("[]{}") != std::string_view::npos) {
    return std::nullopt;
  }
  auto eq = text.find('=');
  if (eq == std::string_view::npos) {
    if (auto level = parse_level(text)) return LogDirective{"", *level};
    if (valid_target(text)) return LogDirective{std::string(text), FilterLevel::trace};
    return std::nullopt;
  }
  auto target = util_io::trim_ascii(text.substr(0, eq));
  auto level = parse_level(util_io::trim_ascii(text.substr(eq + 1)));
  if (!level || !valid_target(target)) return std::nullopt;
  return LogDirective{std::string(target), *level};
}

bool LogFilter::enabled(util_io::LogLevel level, std::string_view target) const {
  const LogDirective* best = nullptr;
  for (const auto& d : directives_) {
    if (target.substr(0, d.target.size()) != d.target) continue;
    if (best == nullptr || d.target.size() >= best->target.size()) best = &d;
  }
  return best != nullptr && best->level != FilterLevel::off && severity(level) <= best->level;
}

LogFilter build_log_filter(std::optional<std::string_view> env_value) {
  std::vector<LogDirective> out;
  if (env_value) {
    std::string_view rest = *env_value;
    while (!rest.empty()) {
      auto comma = rest.find(',');
      auto piece = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      auto directive = parse_log_directive(piece);
      if (!directive) continue;
      bool is_default = std::any_of(defaults().begin(), defaults().end(),
                                    [&](const LogDirective& d) { return d.target == directive->target; });
      if (!is_default) out.push_back(std::move(*directive));
    }
  }
  out.insert(out.end(), defaults().begin(), defaults().end());
  return LogFilter(std::move(out));
}

LogFilter build_log_filter() {
  auto value = process_env(kLogFilterEnv);
  return build_log_filter(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

std::string log_file_name(system_clock::time_point when) {
  std::tm tm = utc(when);
  return fmt::format("{}{:04}-{:02}-{:02}", kLogFilePrefix, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string format_log_line(const util_io::LogRecord& record, system_clock::time_point when, bool colour) {
  std::tm tm = utc(when);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count() % 1'000'000;
  if (micros < 0) micros += 1'000'000;
  std::string stamp = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
  std::string line;
  if (colour) {
    line = fmt::format("\x1b[2m{}\x1b[0m {}{}\x1b[0m \x1b[2m{}:\x1b[0m {}", stamp, level_colour(record.level),
                       level_label(record.level), record.target, record.message);
  } else {
    line = fmt::format("{} {} {}: {}", stamp, level_label(record.level), record.target, record.message);
  }
  for (const auto& [name, value] : record.fields) {
    line += fmt::format(" {}={}", name, field_value(value));
  }
  line += '\n';
  return line;
}

void remove_old_logs(const fs::path& dir, system_clock::time_point now) {
  const auto limit = now - kLogRetention;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (name.size() < kLogFilePrefix.size() || std::string_view(name).substr(0, kLogFilePrefix.size()) != kLogFilePrefix) {
      continue;
    }
    std::error_code time_ec;
    auto modified = fs::last_write_time(it->path(), time_ec);
    if (time_ec) continue;
    if (std::chrono::file_clock::to_sys(modified) < limit) {
      std::error_code remove_ec;
      fs::remove(it->path(), remove_ec);
    }
  }
}

// --- DailyLogWriter ---------------------------------------------------------------------------

DailyLogWriter::DailyLogWriter(fs::path dir, std::size_t capacity) : dir_(std::move(dir)), capacity_(capacity) {}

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
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

bool DailyLogWriter::enqueue(system_clock::time_point when, std::string line) {
  {
    std::lock_guard lock(mutex_);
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
    queue_.clear();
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
    if (queue_.empty()) idle_.notify_all();
  }
}

// --- the process-wide sink ------------------------------------------------------------------

namespace {

class AppLogSink final : public util_io::LogSink {
 public:
  AppLogSink(std::shared_ptr<DailyLogWriter> writer, std::shared_ptr<const Clock> clock, std::FILE* console,
             bool colour)
      : writer_(std::move(writer)),
        clock_(std::move(clock)),
        console_(console),
        colour_(colour),
        file_filter_(build_log_filter()),
        console_filter_(build_log_filter()) {}

  void write(const util_io::LogRecord& record) override {
    const auto now = clock_->now();
    if (file_filter_.enabled(record.level, record.target)) {
      writer_->enqueue(now, format_log_line(record, now, false));
    }
    if (console_ != nullptr && console_filter_.enabled(record.level, record.target)) {
      std::string line = format_log_line(record, now, colour_);
      std::lock_guard lock(console_mutex_);
      std::fwrite(line.data(), 1, line.size(), console_);
      std::fflush(console_);
    }
  }

 private:
  std::shared_ptr<DailyLogWriter> writer_;
  std::shared_ptr<const Clock> clock_;
  std::FILE* console_;
  bool colour_;
  LogFilter file_filter_;
  LogFilter console_filter_;
  std::mutex console_mutex_;
};

// Libraries that log through spdlog directly reach the same outputs, under their logger's name.
class SpdlogBridge final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // A sink that hands records back to spdlog must not loop through here again.
    thread_local bool inside = false;
    if (inside) return;
    inside = true;
    util_io::LogLevel level = util_io::LogLevel::info;
    switch (msg.level) {
      case spdlog::level::trace:
      case spdlog::level::debug: level = util_io::LogLevel::debug; break;
      case spdlog::level::warn: level = util_io::LogLevel::warn; break;
      case spdlog::level::err:
      case spdlog::level::critical: level = util_io::LogLevel::error; break;
      default: break;
    }
    std::string target = msg.logger_name.size() > 0 ? std::string(msg.logger_name.data(), msg.logger_name.size())
                                                    : std::string("spdlog");
    util_io::log_record(util_io::LogRecord{level, std::move(target), std::string(msg.payload.data(), msg.payload.size()), {}});
    inside = false;
  }
  void flush_() override {}
};

// The worker lives until the process ends: lines still queued at exit may be lost.
std::vector<std::shared_ptr<DailyLogWriter>>& writer_cell() {
  static auto* cell = new std::vector<std::shared_ptr<DailyLogWriter>>();
  return *cell;
}

std::mutex& writer_cell_mutex() {
  static auto* m = new std::mutex();
  return *m;
}

}  // namespace

std::expected<fs::path, std::string> setup_logging(App& app, LoggingOptions options) {
  const fs::path dir = app.folders().log_dir_or_fallback();
  std::error_code ignored;
  fs::create_directories(dir, ignored);

  auto writer = DailyLogWriter::open(dir, app.clock().now());
  if (!writer) {
    return std::unexpected(writer.error());
  }
  std::shared_ptr<DailyLogWriter> shared(std::move(*writer));
  {
    std::lock_guard lock(writer_cell_mutex());
    writer_cell().push_back(shared);
  }

  std::FILE* console = nullptr;
  if (options.console == ConsoleOutput::standard_output) console = stdout;
  if (options.console == ConsoleOutput::standard_error) console = stderr;
  const bool colour = !process_env("NO_COLOR").has_value();
  util_io::set_log_sink(std::make_shared<AppLogSink>(shared, app.shared_clock(), console, colour));

  auto bridge = std::make_shared<spdlog::logger>("", std::make_shared<SpdlogBridge>());
  bridge->set_level(spdlog::level::trace);
  spdlog::set_default_logger(std::move(bridge));

  util_io::log_info(kLoggingTarget, "logging to {}", dir.string());
  remove_old_logs(dir, app.clock().now());
  return dir;
}

void flush_logging() {
  std::vector<std::shared_ptr<DailyLogWriter>> writers;
  {
    std::lock_guard lock(writer_cell_mutex());
    writers = writer_cell();
  }
  for (const auto& writer : writers) writer->flush();
}

}  // namespace velmora::app
