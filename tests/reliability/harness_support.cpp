/*
 * Turns the command line into options, makes and removes the scratch folder, generates document
 * bodies, and holds the model of each document against what a reopened child reports. For that
 * last part resync_model lists the binder, lets collect_nodes gather the paths from the listing,
 * then reads each document not marked trashed and updates its model entry. Bad options and a
 * failed mkdtemp throw, while mismatches with the model are collected as text and returned.
 */
#include "harness_support.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "velmora/util-io/log.hpp"

namespace velmora::reliability {

namespace fs = std::filesystem;

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Advances the loop's own index, so a value is not parsed as an option afterwards: for
    // "--rounds 5" at index 1, i moves to 2 and the loop goes on at 3.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(fmt::format("{} needs a value", a));
      return argv[++i];
    };
    if (a == "--invoke") o.invoke = next();
    else if (a == "--rounds") o.rounds = std::stoi(next());
    else if (a == "--seconds") o.seconds = std::stoi(next());
    else if (a == "--seed") o.seed = std::stoull(next());
    else if (a == "--keep") o.keep = true;
    else throw std::runtime_error(fmt::format("unknown option {}", a));
  }
  if (o.invoke.empty()) throw std::runtime_error("--invoke is required");
  // Zero means unset, so an explicit --seed 0 takes the clock as well.
  if (o.seed == 0) o.seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return o;
}

Scratch::Scratch(std::string_view prefix, bool keep) : keep_(keep) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = fmt::format("{}/{}-XXXXXX", tmp && *tmp ? tmp : "/tmp", prefix);
  // mkdtemp writes the name it chose over the X's in templ, so path_ can only be taken after the
  // call.
  if (!::mkdtemp(templ.data())) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  path_ = templ;
}

Scratch::~Scratch() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  if (!keep_) fs::remove_all(path_, ec);
}

std::string make_body(std::string_view ulid, std::uint64_t save, std::size_t size, std::mt19937_64& rng) {
  static constexpr std::string_view words[] = {"harbour", "lamp",  "Anna",  "night", "rope", "salt",
                                               "the",     "quiet", "boat",  "and",   "wind", "é"};
  std::string body = fmt::format("Save {} of {}.\n\n", save, ulid);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
  std::size_t in_paragraph = 0;
  // The size is in bytes and tested before each word, so the last word and the closing line go
  // past it. With size 0 only the opening and closing lines remain.
  while (body.size() < size) {
    body += words[pick(rng)];
    if (++in_paragraph == 60) {
      body += ".\n\n";
      in_paragraph = 0;
    } else {
      body += ' ';
    }
  }
  body += fmt::format("\nEnd of save {}.\n", save);
  return body;
}

namespace {

class WarningsToStderr final : public util_io::LogSink {
 public:
  void write(const util_io::LogRecord& record) override {
    if (record.level != util_io::LogLevel::error && record.level != util_io::LogLevel::warn) return;
    std::fprintf(stderr, "checker %s %s: %s\n", std::string(util_io::log_level_name(record.level)).c_str(),
                 record.target.c_str(), record.message.c_str());
  }
};

}  // namespace

void quiet_library_logging() { util_io::set_log_sink(std::make_shared<WarningsToStderr>()); }

bool is_unavailable(const Reply& reply) {
  // The object test must come first, because value() throws on any other JSON type.
  return !reply.ok && reply.value.is_object() &&
         reply.value.value("message", "").starts_with("not available yet");
}

std::string reply_text(const std::optional<Reply>& reply) {
  if (!reply) return "no reply";
  return reply->value.dump().substr(0, 300);
}

Json write_args(const DocumentModel& doc, const std::string& body, const std::string& expected_hash) {
  return {{"args",
           {{"path", doc.path},
            {"meta", {{"id", doc.ulid}, {"title", doc.title}}},
            {"body", body},
            {"expected_hash", expected_hash}}}};
}

namespace {

void collect_nodes(const Json& value, std::map<std::string, std::string>& paths) {
  if (value.is_object()) {
    if (value.contains("ulid") && value.contains("disk_path") && value["ulid"].is_string() &&
        value["disk_path"].is_string())
      paths[value["ulid"].get<std::string>()] = value["disk_path"].get<std::string>();
    // Descends into every member whatever its key, so nested nodes are found without knowing the
    // listing's layout. If a ulid appears twice, the later path wins.
    for (const auto& [k, v] : value.items()) collect_nodes(v, paths);
  } else if (value.is_array()) {
    for (const auto& v : value) collect_nodes(v, paths);
  }
}

}  // namespace

std::vector<std::string> resync_model(InvokeChild& child, ProjectModel& model) {
  std::vector<std::string> faults;
  const auto listing = child.call("list_binder", Json::object());
  if (!listing || !listing->ok) {
    faults.push_back("list_binder failed after reopening: " + reply_text(listing));
    return faults;
  }
  std::map<std::string, std::string> paths;
  collect_nodes(listing->value, paths);
  for (auto& [ulid, doc] : model.documents) {
    if (doc.trashed) continue;
    const auto found = paths.find(ulid);
    if (found == paths.end()) {
      faults.push_back(fmt::format("document {} ({}) is missing from the binder after reopening", ulid, doc.title));
      continue;
    }
    doc.path = found->second;
    const auto read = child.call("read_document_cmd", {{"path", doc.path}});
    if (!read || !read->ok) {
      faults.push_back(fmt::format("document {} at {} does not read after reopening: {}", ulid, doc.path,
                                   reply_text(read)));
      continue;
    }
    const std::string body = read->value.value("body", "");
    // With "A" acknowledged and "B" in flight, reading either is accepted, since the save may or
    // may not have landed; "C" is a fault.
    if (body != doc.acked_body && !(doc.pending_body && body == *doc.pending_body))
      faults.push_back(fmt::format("document {} reads back with neither its saved nor its in-flight body", ulid));
    // What was read becomes the new baseline even after a fault, so one mismatch is not reported
    // again at the next resync. A missing or unreadable document never gets here and keeps its old
    // body, pending body and hash.
    doc.acked_body = body;
    doc.pending_body.reset();
    doc.hash = read->value.value("content_hash", "");
  }
  return faults;
}

}  // namespace velmora::reliability
