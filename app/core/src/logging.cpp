/*
 * Formats log records as single lines and sends them to the daily file and, if asked, to the
 * console. setup_logging opens the file, installs AppLogSink as the process-wide sink and then
 * makes an spdlog logger the default, so records logged through spdlog arrive there too. The sink
 * filters each record, writes to the console itself and hands file lines to the DailyLogWriter's
 * queue. flush_logging waits for the queues of the writers opened so far.
 */
#include "velmora/app/logging.hpp"

#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "velmora/app/app.hpp"
#include "velmora/app/folders.hpp"

namespace velmora::app {

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

// Shorter names are padded to five characters so that the text after them lines up.
std::string_view level_label(util_io::LogLevel level) {
  switch (level) {
    case util_io::LogLevel::error: return "ERROR";
    case util_io::LogLevel::warn: return " WARN";
    case util_io::LogLevel::info: return " INFO";
    case util_io::LogLevel::debug: return "DEBUG";
  }
  return " INFO";
}

// Gives the terminal sequence that starts the colour; format_log_line adds the reset after the
// label.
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
  // gmtime_r fills the caller's own buffer, so threads that format lines at the same time don't
  // overwrite each other.
  gmtime_r(&t, &tm);
  return tm;
}

// Without the cast, bytes of UTF-8 text above 0x7F could be negative and be taken for control
// characters.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A control character as an escape, so that no text of a record can end its line or start
// another (a message from the interface may hold anything).
void append_control(std::string& out, char c) {
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
  }
}

std::string escaped(std::string_view text) {
  // Most text needs no change, so it is copied at once without the loop.
  if (std::none_of(text.begin(), text.end(), is_control)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (is_control(c)) {
      append_control(out, c);
    } else {
      out += c;
    }
  }
  return out;
}

// Quotes a value when it would otherwise blur the name=value layout. The text say "hi" becomes
// "say \"hi\"", an empty value becomes a visible pair of quotes, and a simple word stays bare.
std::string field_value(std::string_view value) {
  bool plain = !value.empty() && std::none_of(value.begin(), value.end(), [](char c) {
    return c == ' ' || c == '"' || c == '\\' || c == '=' || is_control(c);
  });
  if (plain) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    if (is_control(c)) {
      append_control(out, c);
      continue;
    }
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::string format_log_line(const util_io::LogRecord& record, system_clock::time_point when, bool colour) {
  std::tm tm = utc(when);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count() % 1'000'000;
  // The remainder of a negative number is negative in C++, so a time before 1970 is shifted: -1
  // becomes 999999 and the six-digit part never shows a sign.
  if (micros < 0) micros += 1'000'000;
  std::string stamp = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
  std::string line;
  if (colour) {
    // Time and target are dimmed and the level is coloured. Each part is reset at once, so the
    // message keeps the terminal's normal colour.
    line = fmt::format("\x1b[2m{}\x1b[0m {}{}\x1b[0m \x1b[2m{}:\x1b[0m {}", stamp, level_colour(record.level),
                       level_label(record.level), escaped(record.target), escaped(record.message));
  } else {
    line = fmt::format("{} {} {}: {}", stamp, level_label(record.level), escaped(record.target),
                       escaped(record.message));
  }
  for (const auto& [name, value] : record.fields) {
    line += fmt::format(" {}={}", escaped(name), field_value(value));
  }
  // The writers add no line ending of their own, so it has to be part of the text.
  line += '\n';
  return line;
}

// --- the process-wide sink ------------------------------------------------------------------

namespace {

// Can be called from several threads: the filters are only read after construction, the writer has
// its own lock, and console_mutex_ guards the console. Both filters read the environment once,
// when the sink is built.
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
    // Read once, so the file line and the console line carry the same time.
    const auto now = clock_->now();
    if (file_filter_.enabled(record.level, record.target)) {
      // The result is ignored: when the queue is full the file loses this line, but the console
      // still gets it. The false keeps colour codes out of the file.
      writer_->enqueue(now, format_log_line(record, now, false));
    }
    if (console_ != nullptr && console_filter_.enabled(record.level, record.target)) {
      std::string line = format_log_line(record, now, colour_);
      // Taken only after formatting, so other threads wait just for the output itself, and lines
      // don't mix.
      std::lock_guard lock(console_mutex_);
      std::fwrite(line.data(), 1, line.size(), console_);
      std::fflush(console_);
    }
  }

 private:
  std::shared_ptr<DailyLogWriter> writer_;
  std::shared_ptr<const Clock> clock_;
  // Borrowed and never closed here; null turns console output off.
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
    // The flag is kept per thread, so it stops a loop on this thread without dropping records from
    // others.
    if (inside) return;
    inside = true;
    // The starting value also serves spdlog's info level and any level the switch doesn't name.
    util_io::LogLevel level = util_io::LogLevel::info;
    switch (msg.level) {
      case spdlog::level::trace:
      case spdlog::level::debug: level = util_io::LogLevel::debug; break;
      case spdlog::level::warn: level = util_io::LogLevel::warn; break;
      case spdlog::level::err:
      case spdlog::level::critical: level = util_io::LogLevel::error; break;
      default: break;
    }
    // The default logger installed by setup_logging has an empty name, so its records get the
    // target "spdlog". No built-in directive covers that target; they appear only if the
    // environment adds one, such as spdlog=info.
    std::string target = msg.logger_name.size() > 0 ? std::string(msg.logger_name.data(), msg.logger_name.size())
                                                    : std::string("spdlog");
    // The message is only a view into spdlog's buffer, so it is copied into the record.
    util_io::log_record(util_io::LogRecord{level, std::move(target), std::string(msg.payload.data(), msg.payload.size()), {}});
    inside = false;
  }
  // Nothing is buffered here: the console is flushed after each line and the file after each
  // batch.
  void flush_() override {}
};

// The worker lives until the process ends: lines still queued at exit may be lost.
std::vector<std::shared_ptr<DailyLogWriter>>& writer_cell() {
  // Never deleted, so the list stays usable while other static objects are destroyed at exit.
  static auto* cell = new std::vector<std::shared_ptr<DailyLogWriter>>();
  return *cell;
}

std::mutex& writer_cell_mutex() {
  static auto* m = new std::mutex();
  return *m;
}

}  // namespace

// Returns the folder in use, or the reason the file couldn't be opened; in that case the previous
// sink and spdlog logger stay in place.
std::expected<fs::path, std::string> setup_logging(App& app, LoggingOptions options) {
  const fs::path dir = app.folders().log_dir_or_fallback();
  std::error_code ignored;
  // A failure here is ignored because opening the file in that folder reports it next.
  fs::create_directories(dir, ignored);

  auto writer = DailyLogWriter::open(dir, app.clock().now());
  if (!writer) {
    return std::unexpected(writer.error());
  }
  std::shared_ptr<DailyLogWriter> shared(std::move(*writer));
  {
    std::lock_guard lock(writer_cell_mutex());
    // Calling setup_logging again adds a writer instead of replacing the earlier one, so
    // flush_logging still reaches them all.
    writer_cell().push_back(shared);
  }

  std::FILE* console = nullptr;
  if (options.console == ConsoleOutput::standard_output) console = stdout;
  if (options.console == ConsoleOutput::standard_error) console = stderr;
  // Any non-empty NO_COLOR turns colour off, whatever its value; an empty one counts as unset.
  const bool colour = !process_env("NO_COLOR").has_value();
  // Installed before the spdlog bridge, so bridged records already find this sink.
  util_io::set_log_sink(std::make_shared<AppLogSink>(shared, app.shared_clock(), console, colour));

  auto bridge = std::make_shared<spdlog::logger>("", std::make_shared<SpdlogBridge>());
  // Lets everything through, leaving the choice to the sink's filters; spdlog's own default would
  // hold back debug records.
  bridge->set_level(spdlog::level::trace);
  spdlog::set_default_logger(std::move(bridge));

  util_io::log_info(kLoggingTarget, "logging to {}", dir.string());
  // Comes after the sink is in place and today's file is open; its failures don't affect the
  // result.
  remove_old_logs(dir, app.clock().now());
  return dir;
}

void flush_logging() {
  std::vector<std::shared_ptr<DailyLogWriter>> writers;
  {
    std::lock_guard lock(writer_cell_mutex());
    // Copies the list so the lock isn't held while waiting on the writers; the shared pointers
    // keep them alive meanwhile.
    writers = writer_cell();
  }
  for (const auto& writer : writers) writer->flush();
}

}  // namespace velmora::app
