/*
 * Finds an Ollama executable, gets a server to answer at the base address, and lists, pulls and
 * deletes models through its HTTP API. ensure_server_running probes with server_alive first and
 * spawns a process through the launcher only when that fails, then polls until the server answers.
 * pull_model streams the reply through LineAssembler and read_pull_line, and asks model_present
 * when the reply ends without a success line. No state is kept between calls, and failures come
 * back as AssistantError except from the yes-or-no checks.
 */
#include "velmora/assistant/ollama.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <thread>

#include "velmora/assistant/http.hpp"
#include "velmora/assistant/ndjson.hpp"
#include "velmora/util-io/json.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::assistant {

namespace fs = std::filesystem;
namespace json = util_io::json;

namespace {

constexpr std::string_view kLog = "assistant";

// Going through the JSON writer escapes whatever the model name contains. If serialising fails,
// the body falls back to an empty object.
std::string name_body(std::string_view model, bool stream) {
  std::vector<json::Member> members{{"name", {}, json::Value::string(std::string(model))}};
  if (stream) members.push_back({"stream", {}, json::Value::boolean(true)});
  return json::to_string(json::Value::object(std::move(members)), json::Style::compact).value_or("{}");
}

// The names of a /api/tags answer's `models`, skipping elements without a string `name`; none
// when the answer is not such an object.
std::optional<std::vector<std::string>> tag_names(const json::Value& answer) {
  if (!answer.is_object()) return std::nullopt;
  for (const auto& member : answer.members()) {
    if (member.key != "models") continue;
    // The first "models" key decides the result. An empty array gives an empty list, which is
    // distinct from nullopt.
    if (!member.value.is_array()) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& item : member.value.items()) {
      if (!item.is_object()) continue;
      for (const auto& field : item.members()) {
        if (field.key == "name" && field.value.is_string()) {
          names.push_back(field.value.as_string());
          // One name per element, even when the key is repeated.
          break;
        }
      }
    }
    return names;
  }
  return std::nullopt;
}

// A number the parser stored as another kind is rejected rather than converted, because u is only
// read for the u64 kind.
std::optional<std::uint64_t> non_negative(const json::Value& v) {
  if (v.type() != json::Type::number || v.as_number().kind != json::Number::Kind::u64) return std::nullopt;
  return v.as_number().u;
}

// The file type check rules out a directory called ollama, which could pass the X_OK test on its
// own. With the error code overload a missing file gives false instead of throwing.
bool executable_file(const fs::path& candidate) {
  std::error_code ec;
  return fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0;
}

}  // namespace

EnvLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise, hence the temporary.
    // A variable set to nothing comes back as an empty string, not as nullopt.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::optional<fs::path> find_ollama_executable(const fs::path& data_dir, const EnvLookup& env) {
  const fs::path private_binary = data_dir / "bin" / "ollama";
  std::error_code ec;
  // The private copy is preferred and only has to exist, while candidates from PATH must also pass
  // executable_file.
  if (fs::status(private_binary, ec).type() != fs::file_type::not_found && !ec) return private_binary;
  const auto path = env("PATH");
  if (!path) return std::nullopt;
  const auto home = env("HOME");
  std::string_view rest = *path;
  while (true) {
    const auto colon = rest.find(':');
    // For the last entry colon is npos, and substr then yields the whole rest, so it is tried like
    // the others before the loop ends.
    std::string dir(rest.substr(0, colon));
    // Only the tilde is replaced: with HOME set to /h, the entry ~/tools becomes /h/tools. Without
    // HOME the entry is used as written.
    if (!dir.empty() && dir.front() == '~' && home) dir = *home + dir.substr(1);
    // An empty PATH entry is skipped here, not read as the current directory.
    if (!dir.empty()) {
      const fs::path candidate = fs::path(dir) / "ollama";
      if (executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

bool ollama_binary_present(const fs::path& data_dir, const EnvLookup& env) {
  return find_ollama_executable(data_dir, env).has_value();
}

// A failed request and a status outside 200 to 299 both count as not alive, so callers cannot tell
// a silent port from a server that answers with an error.
bool server_alive(const std::string& base, const ServerTimings& timings) {
  HttpRequest request{"GET", base + "/api/tags", std::nullopt, timings.alive_timeout, {}};
  auto answer = http_send(request);
  const bool alive = answer && answer->status >= 200 && answer->status <= 299;
  util_io::log_info(kLog, "[assistant] server_alive: {}", alive);
  return alive;
}

std::expected<void, AssistantError> ensure_server_running(const OllamaBackend& backend, const std::string& base,
                                                          ServerLauncher& launcher, const ServerTimings& timings,
                                                          const EnvLookup& env) {
  util_io::log_info(kLog, "[assistant] ensure_server_running: checking if server is alive");
  if (server_alive(base, timings)) {
    util_io::log_info(kLog, "[assistant] ensure_server_running: server already alive");
    return {};
  }
  util_io::log_info(kLog, "[assistant] ensure_server_running: server not alive, engine_managed_install={}",
                    backend.managed_install);
  const auto executable = find_ollama_executable(backend.data_dir, env);
  if (!executable) {
    util_io::log_warn(kLog, "[assistant] ensure_server_running: no ollama binary found");
    return std::unexpected(AssistantError::of(AssistantError::Kind::not_installed));
  }
  util_io::log_info(kLog, "[assistant] starting ollama serve from {}", executable->string());
  std::vector<std::pair<std::string, std::string>> environment;
  // The server listens where the requests go (the base address is a setting).
  std::string_view host = base;
  host.remove_prefix(host.find("://") + 3);
  environment.emplace_back("OLLAMA_HOST", std::string(host));
  // A managed install keeps its models under data_dir and has its own bin folder searched before
  // the inherited PATH. For any other executable only OLLAMA_HOST is set.
  if (backend.managed_install) {
    const fs::path models = backend.data_dir / "models";
    environment.emplace_back("OLLAMA_MODELS", models.string());
    environment.emplace_back("PATH", (backend.data_dir / "bin").string() + ":" + env("PATH").value_or(""));
    util_io::log_info(kLog, "[assistant] OLLAMA_MODELS={}", models.string());
  }
  if (auto started = launcher.start(*executable, {"serve"}, environment); !started) {
    util_io::log_warn(kLog, "[assistant] failed to spawn ollama serve: {}", started.error());
    return std::unexpected(AssistantError::io(started.error()));
  }
  util_io::log_info(kLog, "[assistant] ollama serve spawned");
  // The sleep comes before each probe, since a process spawned a moment ago is unlikely to be
  // listening yet. The first successful probe ends the wait.
  for (int attempt = 1; attempt <= timings.start_attempts; ++attempt) {
    std::this_thread::sleep_for(timings.start_interval);
    if (server_alive(base, timings)) {
      util_io::log_info(kLog, "[assistant] ollama server started (attempt {})", attempt);
      return {};
    }
  }
  // This counts the sleeps only; the time spent in the failed probes comes on top.
  const auto waited = timings.start_interval * timings.start_attempts;
  util_io::log_warn(kLog, "[assistant] ollama serve did not start in time after {}s",
                    std::chrono::duration_cast<std::chrono::seconds>(waited).count());
  return std::unexpected(AssistantError::of(AssistantError::Kind::server_not_running));
}

// A failed request, unreadable JSON and an answer without a model list all give false, the same as
// a model that is not listed.
bool model_present(const std::string& base, std::string_view model, const ServerTimings& timings) {
  auto answer = http_send({"GET", base + "/api/tags", std::nullopt, timings.request_total, {}});
  if (!answer) return false;
  auto parsed = json::parse(answer->body);
  if (!parsed) return false;
  const auto names = tag_names(*parsed);
  if (!names) return false;
  const bool bare = model.find(':') == std::string_view::npos;
  for (const auto& name : *names) {
    if (name == model) return true;
    // A model asked for without a tag also matches its ":latest" entry, a suffix of 7 characters.
    // For "abc" the listed "abc:latest" fits with 3 + 7 = 10 characters, while "abc:small" does
    // not. A model given with a tag has to match exactly.
    if (bare && name.size() == model.size() + 7 && name.starts_with(model) && name.ends_with(":latest")) return true;
  }
  return false;
}

PullLine read_pull_line(std::string_view line) {
  PullLine out;
  auto parsed = json::parse(line);
  // A line that is not a JSON object gives an empty PullLine, so pull_model passes over it and
  // keeps reading.
  if (!parsed || !parsed->is_object()) return out;
  std::optional<std::uint64_t> completed, total;
  for (const auto& member : parsed->members()) {
    if (member.key == "completed") completed = non_negative(member.value);
    if (member.key == "total") total = non_negative(member.value);
    if (member.key == "status" && member.value.is_string() && member.value.as_string() == "success") {
      out.success = true;
    }
    if (member.key == "error" && member.value.is_string()) out.error = member.value.as_string();
  }
  // Progress needs "completed"; "total" is optional. Completed 5 and total 10 report 5 of 10,
  // completed 5 alone reports 5 of an unknown total, and total alone reports nothing.
  if (completed) out.progress = AssistantStatus::downloading(*completed, total);
  return out;
}

std::expected<PullOutcome, AssistantError> pull_model(const std::string& base, std::string_view model,
                                                      const std::function<void(const AssistantStatus&)>& report,
                                                      const std::atomic<bool>* cancel,
                                                      const ServerTimings& timings) {
  LineAssembler lines;
  bool cancelled = false;
  bool success = false;
  std::optional<std::string> refusal;
  const auto on_line = [&](std::string_view line) {
    const PullLine read = read_pull_line(line);
    if (read.progress) report(*read.progress);
    success = success || read.success;
    // The first error is kept, as later lines may only repeat or follow from it.
    if (read.error && !refusal) refusal = read.error;
  };
  HttpRequest request{"POST", base + "/api/pull", name_body(model, true), timings.pull_total, timings.pull_idle};
  auto outcome = http_stream(request, [&](std::string_view chunk) {
    // The flag is looked at only when a chunk arrives. Returning false ends the transfer, and
    // cancelled records why it ended.
    if (cancel != nullptr && cancel->load()) {
      cancelled = true;
      return false;
    }
    lines.feed(chunk, on_line);
    return true;
  });
  // This order relies on http_stream returning a value when the handler stops it; an error
  // returned in that case would hide the cancellation.
  if (!outcome) return std::unexpected(outcome.error());
  if (cancelled) return PullOutcome::cancelled;
  // The last line may come without a newline. Skipping this call would lose it, and with it
  // possibly the "success" or the error.
  lines.finish(on_line);
  // A server that refused the pull (an error object or an error status, and no "success") has
  // not got the model: that is a failure, not a finished download.
  if (!success && (refusal || outcome->status >= 400)) {
    return std::unexpected(AssistantError{AssistantError::Kind::model_not_available,
                                          std::string(model) + ": " +
                                              refusal.value_or("server answered status " + std::to_string(outcome->status))});
  }
  // Otherwise the body's end completes the pull; without its "success" line only when the model
  // is then listed (another program answering on the port would otherwise pass for a download).
  if (!success && !model_present(base, model, timings)) {
    return std::unexpected(AssistantError{AssistantError::Kind::model_not_available,
                                          std::string(model) + ": the server ended the pull without the model"});
  }
  return PullOutcome::completed;
}

std::expected<std::vector<std::string>, AssistantError> list_models(const std::string& base,
                                                                   const ServerTimings& timings) {
  auto answer = http_send({"GET", base + "/api/tags", std::nullopt, timings.request_total, {}});
  if (!answer) return std::unexpected(answer.error());
  auto parsed = json::parse(answer->body);
  if (!parsed) return std::unexpected(AssistantError::http(parsed.error().message()));
  // An answer that parses but has no "models" array counts as an empty list; only a failed request
  // or invalid JSON is an error.
  return tag_names(*parsed).value_or(std::vector<std::string>{});
}

std::expected<void, AssistantError> delete_model(const std::string& base, std::string_view model,
                                                 const ServerTimings& timings) {
  auto answer = http_send({"DELETE", base + "/api/delete", name_body(model, false), timings.request_total, {}});
  if (!answer) return std::unexpected(answer.error());
  if (answer->status >= 200 && answer->status <= 299) return {};
  // The server's own answer goes into the error text, since the status alone would not tell why
  // the model was not deleted.
  return std::unexpected(AssistantError::install_failed("delete failed: " + answer->body));
}

}  // namespace velmora::assistant
