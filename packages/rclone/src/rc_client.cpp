/*
 * Turns typed calls into authenticated JSON POSTs to an rclone daemon on loopback and reads the
 * replies back into structs. Requests are built as a list of members and pass through rc_send:
 * directly when the reply is decoded, through call when only success matters, or through start_job
 * when the daemon answers with a job id. Bisync and folder copies run as such jobs, which
 * wait_for_job then polls by job_status until they finish or the limit passes. Error kinds tell
 * the stages apart: json for a request that cannot be written, http for transport or an unreadable
 * reply, rc for a non-2xx status, job_failed for a wait that ran out.
 */
#include "velmora/rclone/rc_client.hpp"

#include <algorithm>
#include <thread>
#include <vector>

#include "velmora/language-pack/http_call.hpp"
#include "velmora/rclone/rc_text.hpp"
#include "velmora/util-io/json_reader.hpp"
#include "velmora/util-io/json_writer.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::rclone {

namespace json = util_io::json;

namespace {

constexpr std::string_view kTarget = "rclone::rc";

using Body = std::vector<json::Member>;

// Appends without looking for the key, so a caller must add each key once.
void add(Body& body, std::string key, json::Value value) { body.push_back(json::Member{std::move(key), {}, std::move(value)}); }

// Sorts the lines by sign and sends them as rclone's per-request filter. {"*.tmp", "+ keep.md"}
// gives IncludeRule ["keep.md"] and ExcludeRule ["*.tmp"]. Order is kept within each list but not
// between the two. With no usable line the "_filter" key is left out altogether.
void add_filter(Body& body, const std::vector<std::string>& lines) {
  FilterRules rules = split_filter_rules(lines);
  auto list = [](const std::vector<std::string>& patterns) {
    std::vector<json::Value> items;
    for (const auto& p : patterns) items.push_back(json::Value::string(p));
    return json::Value::array(std::move(items));
  };
  Body filter;
  if (!rules.include.empty()) add(filter, "IncludeRule", list(rules.include));
  if (!rules.exclude.empty()) add(filter, "ExcludeRule", list(rules.exclude));
  if (!filter.empty()) add(body, "_filter", json::Value::object(std::move(filter)));
}

// rclone's error replies echo the request under "input"; for config/create that is the writer's
// answers (passwords, client secrets, tokens), which must not reach an error text. The rest of
// the body is the daemon's explanation and is kept; a body without the echo stays verbatim.
std::string error_body(const std::string& raw) {
  // The body ends up in an error message, so it is made valid UTF-8 before anything else.
  std::string text = util_io::utf8_lossy(raw);
  auto value = json::parse(text);
  // A plain-text or non-object reply has no members to remove and passes through as text.
  if (!value || !value->is_object()) return text;
  // erase_if returns the number of members removed; zero means there was no echo, and the daemon's
  // own formatting is kept.
  if (std::erase_if(value->members(), [](const json::Member& m) { return m.key == "input"; }) == 0) return text;
  auto shown = json::to_string(*value);
  // If the reduced value cannot be written, the result is empty. Falling back to text here would
  // bring the echoed answers back.
  return shown ? std::move(*shown) : std::string();
}

// One request; the reply's JSON value when its status is 2xx.
std::expected<json::Value, RcloneError> rc_send(const RcClient& c, std::string_view endpoint, Body body) {
  // A body that cannot be serialised fails here, before any connection is made.
  auto text = json::to_string(json::Value::object(std::move(body)), json::Style::compact);
  if (!text) return std::unexpected(RcloneError::json(text.error().message()));
  language_pack::HttpCall call;
  call.method = "POST";
  // The endpoint is given without a leading slash, as in "job/stop".
  call.url = "http://127.0.0.1:" + std::to_string(c.port) + "/" + std::string(endpoint);
  call.body = std::move(*text);
  call.content_type = "application/json";
  call.user = c.credentials.user;
  call.password = c.credentials.password;
  call.timeout = c.timeout;
  auto reply = language_pack::http_call(call);
  // No HTTP reply at all, for instance a refused connection or a timeout; a reply with a bad
  // status is handled next.
  if (!reply) return std::unexpected(RcloneError::http(reply.error()));
  if (reply->status < 200 || reply->status > 299) {
    // A failed listing reads "rc/operations/list HTTP error: {...}", and RcloneError::text() puts
    // "rclone rc error: " in front of it.
    return std::unexpected(RcloneError::rc("rc/" + std::string(endpoint) + " HTTP error: " + error_body(reply->body)));
  }
  // Applies to every 2xx reply, so even call(), which drops the value, fails when the body is not
  // JSON.
  auto value = json::parse(reply->body);
  if (!value) return std::unexpected(RcloneError::http(value.error().message()));
  return std::move(*value);
}

// Gives a reply of the wrong shape the same http kind that rc_send uses for a reply that is not
// JSON.
template <class T>
std::expected<T, RcloneError> decoded(json::Result<T> r) {
  if (!r) return std::unexpected(RcloneError::http(r.error().message()));
  return std::move(*r);
}

// The id is required: a reply without it is an error, so the initial 0 is not handed out as a job.
json::Result<JobId> read_job_started(const json::Value& v) {
  JobId id = 0;
  auto r = json::read_object(v, "struct JobStarted", {json::required("jobid", [&](const json::Value& x) { return json::assign(id, json::get_i64(x)); })});
  if (!r) return std::unexpected(r.error());
  return id;
}

json::Result<BisyncOutput> read_bisync_output(const json::Value& v) {
  BisyncOutput o;
  // The returned reader keeps a reference to a member of o, which is sound because o outlives the
  // read_object call that runs the readers.
  auto text = [](std::optional<std::string>& slot) {
    return [&slot](const json::Value& x) { return json::assign(slot, json::get_optional(x, json::get_string)); };
  };
  auto r = json::read_object(v, "struct BisyncOutput",
                             {json::optional("output", text(o.output)), json::optional("basePath", text(o.base_path)),
                              json::optional("session", text(o.session))});
  if (!r) return std::unexpected(r.error());
  return o;
}

// Shared by list_remote and stat_remote, so a field made required here must be present in both
// replies.
json::Result<RcItem> read_item(const json::Value& v) {
  RcItem item;
  auto r = json::read_object(v, "struct RcItem",
                             {json::required("Name", [&](const json::Value& x) { return json::assign(item.name, json::get_string(x)); }),
                              json::required("IsDir", [&](const json::Value& x) { return json::assign(item.is_dir, json::get_bool(x)); })});
  if (!r) return std::unexpected(r.error());
  return item;
}

// The body must already hold "_async": true. Without it rclone runs the whole operation before
// replying, and that reply has no jobid to read.
std::expected<JobId, RcloneError> start_job(const RcClient& c, std::string_view endpoint, Body body) {
  auto reply = rc_send(c, endpoint, std::move(body));
  if (!reply) return std::unexpected(reply.error());
  auto id = decoded(read_job_started(*reply));
  // Only the endpoint and id are logged, not the body.
  if (id) util_io::log_debug(kTarget, "{} started: jobid={}", endpoint, *id);
  return id;
}

// For endpoints whose success carries nothing the caller needs.
std::expected<void, RcloneError> call(const RcClient& c, std::string_view endpoint, Body body) {
  auto reply = rc_send(c, endpoint, std::move(body));
  if (!reply) return std::unexpected(reply.error());
  return {};
}

}  // namespace

// Success here means the daemon answered, not that the job went well: a failed job is an ordinary
// value with finished true, success false and the reason in error.
std::expected<JobStatus, RcloneError> job_status(const RcClient& c, JobId job) {
  Body body;
  add(body, "jobid", json::Value::i64(job));
  auto reply = rc_send(c, "job/status", std::move(body));
  if (!reply) return std::unexpected(reply.error());
  JobStatus s;
  auto r = json::read_object(
      *reply, "struct JobStatus",
      {json::required("id", [&](const json::Value& x) { return json::assign(s.id, json::get_i64(x)); }),
       json::required("finished", [&](const json::Value& x) { return json::assign(s.finished, json::get_bool(x)); }),
       json::required("success", [&](const json::Value& x) { return json::assign(s.success, json::get_bool(x)); }),
       json::required("error", [&](const json::Value& x) { return json::assign(s.error, json::get_string(x)); }),
       json::optional("output", [&](const json::Value& x) { return json::assign(s.output, json::get_optional(x, read_bisync_output)); })});
  if (!r) return std::unexpected(RcloneError::http(r.error().message()));
  // rclone may colour its messages; callers get, and search, plain text.
  s.error = strip_ansi(s.error);
  return s;
}

// rclone keeps the statistics of each job in a group of its own, so job 7 asks for "job/7";
// without a group the figures would cover the whole daemon. Every field is optional and keeps its
// JobStats default when the reply omits it.
std::expected<JobStats, RcloneError> job_stats(const RcClient& c, JobId job) {
  Body body;
  add(body, "group", json::Value::string("job/" + std::to_string(job)));
  auto reply = rc_send(c, "core/stats", std::move(body));
  if (!reply) return std::unexpected(reply.error());
  JobStats s;
  auto r = json::read_object(
      *reply, "struct JobStats",
      {json::optional("bytes", [&](const json::Value& x) { return json::assign(s.bytes, json::get_u64(x)); }),
       json::optional("totalBytes", [&](const json::Value& x) { return json::assign(s.total_bytes, json::get_u64(x)); }),
       json::optional("eta", [&](const json::Value& x) { return json::assign(s.eta, json::get_optional(x, json::get_f64)); }),
       json::optional("lastError", [&](const json::Value& x) { return json::assign(s.last_error, json::get_string(x)); })});
  if (!r) return std::unexpected(RcloneError::http(r.error().message()));
  return s;
}

// Returns the first finished status, successful or not, so callers must still check success.
// Running out of time ends only the waiting: the job goes on in the daemon unless stop_job is
// called.
std::expected<JobStatus, RcloneError> wait_for_job(const RcClient& c, JobId job, std::chrono::milliseconds poll,
                                                   std::chrono::milliseconds limit) {
  using std::chrono::milliseconds;
  // The steady clock keeps the limit true when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto timed_out = [&] {
    // The cast drops fractions, so a limit of 1500 ms is reported as "1s".
    return std::unexpected(RcloneError::job_failed("job " + std::to_string(job) + " timed out after " +
                                                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + "s"));
  };
  // Rounds up: 0.4 ms left counts as 1 ms, and the result reaches zero only once the deadline has
  // truly passed.
  const auto left = [&] { return std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now()); };
  while (true) {
    // Checked before each request, so a limit of zero times out without asking the daemon.
    if (left() <= milliseconds(0)) return timed_out();
    // No request may carry the wait past its limit: a slow daemon is cut off at the deadline.
    RcClient bounded = c;
    // With a client timeout of 30 s and 4 s left, this request gets 4 s.
    bounded.timeout = std::min(c.timeout, left());
    auto status = job_status(bounded, job);
    if (!status) {
      // A request cut off by the shortened timeout is reported as the job's timeout, not as an
      // HTTP error. Any error before the deadline ends the wait at once, without a retry.
      if (left() <= milliseconds(0)) return timed_out();
      return status;
    }
    if (status->finished) return status;
    // Sleeps no further than the deadline: poll 500 ms with 120 ms left sleeps 120 ms. The inner
    // max keeps the duration from going negative when the deadline has just passed.
    std::this_thread::sleep_for(std::min(poll, std::max(left(), milliseconds(0))));
  }
}

std::expected<void, RcloneError> stop_job(const RcClient& c, JobId job) {
  Body body;
  add(body, "jobid", json::Value::i64(job));
  return call(c, "job/stop", std::move(body));
}

// Returns as soon as the daemon has accepted the job; the outcome of the sync itself comes from
// wait_for_job.
std::expected<JobId, RcloneError> start_bisync(const RcClient& c, const BisyncRequest& q) {
  Body body;
  add(body, "path1", json::Value::string(q.path1));
  add(body, "path2", json::Value::string(q.path2));
  add(body, "resync", json::Value::boolean(q.resync));
  if (q.force) add(body, "force", json::Value::boolean(true));
  // These three are on for every run, whatever the request holds.
  add(body, "resilient", json::Value::boolean(true));
  add(body, "recover", json::Value::boolean(true));
  add(body, "checksum", json::Value::boolean(true));
  // rclone 1.60 refuses a bisync without it; later versions take "true" as their default.
  add(body, "checkSync", json::Value::string("true"));
  // Tested for presence, not value: a max_delete of 0 is still sent, while an absent one leaves
  // rclone's default in force. The next two follow the same rule.
  if (q.max_delete) add(body, "maxDelete", json::Value::i64(*q.max_delete));
  if (q.workdir) add(body, "workdir", json::Value::string(*q.workdir));
  if (q.max_lock) add(body, "maxLock", json::Value::string(*q.max_lock));
  // Makes the daemon reply with a jobid at once, which start_job relies on.
  add(body, "_async", json::Value::boolean(true));
  add_filter(body, q.filters);
  return start_job(c, "sync/bisync", std::move(body));
}

// Copies new and changed files as a background job; unlike a sync, it deletes nothing at the
// destination.
std::expected<JobId, RcloneError> sync_copy(const RcClient& c, const std::vector<std::string>& filters,
                                            const std::string& src_fs, const std::string& dst_fs) {
  Body body;
  add(body, "srcFs", json::Value::string(src_fs));
  add(body, "dstFs", json::Value::string(dst_fs));
  add(body, "_async", json::Value::boolean(true));
  add_filter(body, filters);
  return start_job(c, "sync/copy", std::move(body));
}

// Not recursive: no such option is sent, so the items are the direct children of fs. A folder that
// does not exist is an rc error, not an empty list.
std::expected<std::vector<RcItem>, RcloneError> list_remote(const RcClient& c, const std::string& fs) {
  Body body;
  add(body, "fs", json::Value::string(fs));
  add(body, "remote", json::Value::string(""));
  auto reply = rc_send(c, "operations/list", std::move(body));
  if (!reply) return std::unexpected(reply.error());
  std::vector<RcItem> items;
  auto r = json::read_object(*reply, "struct Resp",
                             {json::required("list", [&](const json::Value& x) { return json::assign(items, json::get_list(x, read_item)); })});
  if (!r) return std::unexpected(RcloneError::http(r.error().message()));
  return items;
}

// Has three outcomes: an error when the question could not be answered, an empty optional when
// nothing is there, and the item otherwise.
std::expected<std::optional<RcItem>, RcloneError> stat_remote(const RcClient& c, const std::string& fs,
                                                             const std::string& remote) {
  Body body;
  add(body, "fs", json::Value::string(fs));
  add(body, "remote", json::Value::string(remote));
  auto reply = rc_send(c, "operations/stat", std::move(body));
  if (!reply) return std::unexpected(reply.error());
  std::optional<RcItem> item;
  auto r = json::read_object(*reply, "struct Resp",
                             {json::optional("item", [&](const json::Value& x) { return json::assign(item, json::get_optional(x, read_item)); })});
  if (!r) return std::unexpected(RcloneError::http(r.error().message()));
  return item;
}

// Sent without "_async", so the reply comes only when the copy is done and the whole transfer has
// to fit in c.timeout. The two remote names may differ, which renames the file on the way.
std::expected<void, RcloneError> copy_file(const RcClient& c, const std::string& src_fs, const std::string& src_remote,
                                           const std::string& dst_fs, const std::string& dst_remote) {
  Body body;
  add(body, "srcFs", json::Value::string(src_fs));
  add(body, "srcRemote", json::Value::string(src_remote));
  add(body, "dstFs", json::Value::string(dst_fs));
  add(body, "dstRemote", json::Value::string(dst_remote));
  return call(c, "operations/copyfile", std::move(body));
}

std::expected<void, RcloneError> make_dir(const RcClient& c, const std::string& fs) {
  Body body;
  add(body, "fs", json::Value::string(fs));
  add(body, "remote", json::Value::string(""));
  return call(c, "operations/mkdir", std::move(body));
}

// One step of rclone's question-and-answer setup. The reply's State goes back in the opt of the
// next call together with the answer as "result". A refusal reported in the reply's Error still
// returns a value, so callers must look at q.error too.
std::expected<ConfigQuestion, RcloneError> config_create(const RcClient& c, const std::string& name,
                                                         const std::string& type, const json::Value& opt) {
  Body body;
  add(body, "name", json::Value::string(name));
  add(body, "type", json::Value::string(type));
  // Stays empty because the answers travel in opt.
  add(body, "parameters", json::Value::object({}));
  add(body, "opt", opt);
  auto reply = rc_send(c, "config/create", std::move(body));
  if (!reply) return std::unexpected(reply.error());
  ConfigQuestion q;
  auto r = json::read_object(*reply, "struct ConfigQuestion",
                             {json::required("State", [&](const json::Value& x) { return json::assign(q.state, json::get_string(x)); }),
                              json::optional("Option", [&](const json::Value& x) -> json::Status {
                                // Kept as raw JSON, so the question's fields are not checked here.
                                q.option = x;
                                return {};
                              }),
                              json::required("Error", [&](const json::Value& x) { return json::assign(q.error, json::get_string(x)); })});
  if (!r) return std::unexpected(RcloneError::http(r.error().message()));
  return q;
}

std::expected<void, RcloneError> config_delete(const RcClient& c, const std::string& name) {
  Body body;
  add(body, "name", json::Value::string(name));
  return call(c, "config/delete", std::move(body));
}

// A failure stays distinct from false, so a caller cannot take an unreachable remote for a missing
// file. The client is looked up anew on each call, which also notices a daemon that has died.
std::expected<bool, std::string> remote_exists(const RcloneState& state, const std::string& fs, const std::string& remote) {
  auto client = rclone_client(state);
  if (!client) return std::unexpected(client.error().text());
  auto item = stat_remote(*client, fs, remote);
  if (!item) return std::unexpected(item.error().text());
  return item->has_value();
}

}  // namespace velmora::rclone
