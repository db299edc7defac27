/*
 * Runs the endpoint as coroutines: an accept loop, a sweep loop and one loop per connection, all
 * sharing one ServerRun that they keep alive. A connection reads a request's header, passes it
 * through the guard, picks the route, and only then reads a body and answers. Handlers share the
 * session table, which they lock briefly and never across a wait. When the stop signal fires,
 * begin_stop wakes whatever is waiting; each loop then reports to finish_one, and the last one
 * removes the run's sessions and tells the host.
 */
#include "velmora/velmora-mcp/server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <map>

#include "velmora/util-io/log.hpp"
#include "velmora/velmora-mcp/guard.hpp"
#include "request_bodies.hpp"

namespace velmora::velmora_mcp {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = util_io::json;
using tcp = asio::ip::tcp;

constexpr std::string_view kLogTarget = "velmora_mcp::server";
// Makes an awaited operation hand back its error code as a value instead of throwing, so timeouts
// and cancellations are handled as ordinary results.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(100);
// A full server checks for a free slot at this interval; a closing connection does not wake the
// accept loop.
constexpr auto kConnectionSlotPause = std::chrono::milliseconds(20);

// The default limit of 45 s gives a sweep every 11.25 s; a limit of 100 ms would give 25 ms and is
// raised to 50 ms. A period set explicitly is used as it is, without that floor.
std::chrono::steady_clock::duration ServerTimings::effective_sweep_period() const {
  if (sweep_period) return *sweep_period;
  return std::max<std::chrono::steady_clock::duration>(idle_limit / 4, std::chrono::milliseconds(50));
}

// The callbacks are moved out under the lock and run after it is released, so a callback may
// itself call fired() or on_fire() without a deadlock. A second fire() returns at once, possibly
// while the first is still running callbacks.
void StopSignal::fire() {
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(mutex_);
    if (fired_) return;
    fired_ = true;
    callbacks.swap(callbacks_);
  }
  for (auto& callback : callbacks) callback();
}

bool StopSignal::fired() const {
  std::lock_guard lock(mutex_);
  return fired_;
}

// The test and the insertion share one lock with fire(), so a callback is either in the list that
// fire() takes or sees fired_ set and runs here, on the caller's thread: never lost and never run
// twice.
void StopSignal::on_fire(std::function<void()> callback) {
  {
    std::lock_guard lock(mutex_);
    if (!fired_) {
      callbacks_.push_back(std::move(callback));
      return;
    }
  }
  callback();
}

namespace {

constexpr std::string_view kSessionExpired = "session expired; say hello again";

// What a handler decides about an answer; connection_loop turns it into the HTTP message.
// Type::none sends no Content-Type.
struct Response {
  http::status status = http::status::ok;
  std::string body;
  enum class Type { none, json, text } type = Type::none;
  std::string allow;   // 405 only
  bool close = false;  // the request's body was not read: the connection cannot be reused
};

Response json_response(unsigned status, std::string body) {
  return Response{static_cast<http::status>(status), std::move(body), Response::Type::json};
}
Response text_response(unsigned status, std::string body) {
  return Response{static_cast<http::status>(status), std::move(body), Response::Type::text};
}
// Refusals by the endpoint itself go out as a JSON error envelope, unlike the plain text of
// from_rejection.
Response refusal_response(unsigned status, AgentErrorKind kind, std::string message) {
  return json_response(status, error_envelope(new_agent_error(kind, std::move(message))));
}
Response from_rejection(const Rejection& r) { return text_response(r.status, r.text); }

// Bridges the host's completion callback into the coroutine: the result is delivered on the
// awaiting connection's executor, which is kept busy until then.
template <typename Token>
auto async_host_call(std::shared_ptr<AgentHost> host, SessionInfo info, std::string tool, Value args, Token&& token) {
  return asio::async_initiate<Token, void(CallOutcome)>(
      [](auto handler, std::shared_ptr<AgentHost> host, SessionInfo info, std::string tool, Value args) {
        // Counts as outstanding work on the connection's executor while the host holds the
        // callback and nothing else may be pending there.
        auto work = asio::make_work_guard(asio::get_associated_executor(handler));
        using State = std::pair<decltype(handler), decltype(work)>;
        // Shared because the handler may be move-only, while `done` has to be copyable.
        auto state = std::make_shared<State>(std::move(handler), std::move(work));
        // A coroutine may be resumed only once, so a host that calls back twice, or calls back and
        // then throws, has just its first outcome delivered.
        auto once = std::make_shared<std::atomic<bool>>(false);
        auto done = [state, once](CallOutcome outcome) {
          if (once->exchange(true)) return;
          auto executor = state->second.get_executor();
          // Posted even when the host answers from inside call(), so the coroutine is not resumed
          // in the middle of its own start or on a thread of the host.
          asio::post(executor, [state, outcome = std::move(outcome)]() mutable {
            // The handler leaves the shared state before it runs, so the resumed coroutine does
            // not depend on how long the host keeps its copy of the callback.
            auto h = std::move(state->first);
            state->second.reset();
            std::move(h)(std::move(outcome));
          });
        };
        try {
          host->call(std::move(info), std::move(tool), std::move(args), done);
        } catch (const std::exception& e) {
          done(std::unexpected(new_agent_error(AgentErrorKind::internal, e.what())));
        }
      },
      token, std::move(host), std::move(info), std::move(tool), std::move(args));
}

// Held while a session list is built and handed to the host, so the host is given the lists in
// the order they were made (it keeps the last one). One for the process: a stopped run's last
// list and the next run's lists come from the same table.
std::mutex& announcement_order() {
  static std::mutex mutex;
  return mutex;
}

// Counts from 1, so a Session whose `run` still has its default 0 belongs to no run.
std::uint64_t next_run_id() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

// What begin_stop needs to reach a connection from outside its coroutine. `stream` points into
// that coroutine's frame and is cleared before the frame ends.
struct Connection {
  beast::tcp_stream* stream = nullptr;  // touched only on the connection's strand
  // True while waiting for the next request's header: the state in which a stop may cut the
  // connection off.
  bool idle = true;
  asio::any_io_executor executor;
};

// One run of the endpoint. Each coroutine takes a `self` pointer as parameter, which lives in its
// frame and keeps the run alive until the last of them has ended.
class ServerRun : public std::enable_shared_from_this<ServerRun> {
 public:
  ServerRun(tcp::acceptor listener, ServeOptions options, std::uint16_t port)
      : options_(std::move(options)),
        guard_(guard_config(options_.token, port)),
        acceptor_(std::move(listener)),
        sweep_timer_(asio::make_strand(options_.executor)) {}

  void start() {
    // Set before either loop is spawned, since a loop that ends at once already counts itself off
    // in finish_one.
    live_ = 2;  // the accept loop and the sweep
    auto self = shared_from_this();
    // A weak pointer, because the run owns the signal through options_: a strong one would close a
    // cycle. If the signal has fired already, begin_stop runs right here and both loops end on
    // their first checks.
    options_.stop->on_fire([weak = weak_from_this()] {
      if (auto run = weak.lock()) run->begin_stop();
    });
    asio::co_spawn(acceptor_.get_executor(), accept_loop(self), asio::detached);
    asio::co_spawn(sweep_timer_.get_executor(), sweep_loop(self), asio::detached);
  }

 private:
  // Runs on the thread that fires the signal, so it only sets the flag and posts the rest to the
  // executors that own the acceptor, the timer and the streams.
  void begin_stop() {
    std::vector<std::shared_ptr<Connection>> connections;
    {
      // The flag and the copy belong under one lock: a connection accepted meanwhile is either in
      // the copy or finds stopping_ set when it tries to register.
      std::lock_guard lock(connections_mutex_);
      stopping_ = true;
      for (auto& [id, c] : connections_) connections.push_back(c);
    }
    auto self = shared_from_this();
    asio::post(acceptor_.get_executor(), [self] {
      beast::error_code ignored;
      self->acceptor_.close(ignored);
    });
    // Posted to the timer's strand, where the sweep goes from its stopping check to its wait
    // without a break; a cancel made directly could fall between the two and be lost.
    asio::post(sweep_timer_.get_executor(), [self] { self->sweep_timer_.cancel(); });
    // Waiting long polls answer now (empty) instead of holding the application's exit for
    // the rest of their wait.
    std::vector<std::shared_ptr<Notifier>> notifiers;
    {
      // The notifiers are copied so that the wake-ups run without the table's lock.
      auto sessions = options_.sessions->lock_ignoring_poison();
      for (auto& [id, session] : *sessions) notifiers.push_back(session.notifier);
    }
    for (auto& n : notifiers) n->notify_all();
    // Connections waiting for their next request close now; the others after their answer.
    for (auto& c : connections) {
      // `idle` is read on the connection's strand. A busy connection is left alone and closes
      // after its answer, because `keep` turns false.
      asio::post(c->executor, [c] {
        if (c->idle && c->stream != nullptr) c->stream->cancel();
      });
    }
  }

  bool stopping() {
    std::lock_guard lock(connections_mutex_);
    return stopping_;
  }

  std::size_t connection_count() {
    std::lock_guard lock(connections_mutex_);
    return connections_.size();
  }

  // Called once at the end of each loop. fetch_sub returns the value before the decrement, so 1
  // marks the last: with both loops and one connection, live_ goes 3, 2, 1, 0 and only the third
  // call passes.
  void finish_one() {
    if (live_.fetch_sub(1) != 1) return;
    // The table is the application's and outlives the run: a run started since this one was
    // stopped keeps its sessions, and the host hears of them rather than of an empty list.
    {
      // Lock order is announcement order first, session table second, as in announce_sessions;
      // turning it round in one place could deadlock.
      std::lock_guard order(announcement_order());
      std::vector<SessionInfo> remaining;
      {
        auto sessions = options_.sessions->lock_ignoring_poison();
        std::erase_if(*sessions, [this](const auto& entry) { return entry.second.run == run_id_; });
        remaining = session_list(*sessions);
      }
      // An exception from the host is only logged, so that on_ended is still called.
      try {
        options_.host->sessions_changed(std::move(remaining));
      } catch (const std::exception& e) {
        util_io::log_warn(kLogTarget, "mcp: endpoint stopped: {}", e.what());
      }
    }
    if (options_.on_ended) options_.on_ended();
  }

  asio::awaitable<void> accept_loop(std::shared_ptr<ServerRun> self) {
    bool failing = false;
    for (;;) {
      // At the limit the next peers wait in the listener's backlog, holding none of the
      // application's descriptors, until a connection ends.
      while (connection_count() >= options_.timings.max_connections && !stopping()) {
        asio::steady_timer pause(acceptor_.get_executor(), kConnectionSlotPause);
        co_await pause.async_wait(kTuple);
      }
      // Each connection gets a strand of its own, so its coroutine, its wake-ups and a stop's
      // cancel never run at the same time.
      auto executor = asio::make_strand(options_.executor);
      auto [ec, socket] = co_await acceptor_.async_accept(executor, kTuple);
      if (ec) {
        // These are the signs of a stop; with any other error the loop goes on.
        if (ec == asio::error::operation_aborted || stopping() || !acceptor_.is_open()) break;
        // A shortage (no free descriptor or memory) passes: the run keeps its listener and
        // tries again after a pause, instead of reading as ready while it serves nobody.
        if (!failing) util_io::log_warn(kLogTarget, "mcp: accept: {}", ec.message());
        // Only the first failure of a series is logged; the next successful accept clears the
        // flag.
        failing = true;
        asio::steady_timer pause(acceptor_.get_executor(), kAcceptRetryPause);
        co_await pause.async_wait(kTuple);
        continue;
      }
      failing = false;
      auto connection = std::make_shared<Connection>();
      connection->executor = executor;
      std::uint64_t id = 0;
      {
        std::lock_guard lock(connections_mutex_);
        // Checked under the lock that begin_stop takes. Leaving here destroys the fresh socket,
        // which closes it.
        if (stopping_) break;
        id = ++next_connection_;
        connections_.emplace(id, connection);
        // Counted before the connection is spawned and while the accept loop's own count still
        // stands, so live_ cannot reach zero in between.
        ++live_;
      }
      asio::co_spawn(executor, connection_loop(self, std::move(socket), connection, id), asio::detached);
    }
    finish_one();
  }

  // Removes sessions that have been silent too long, once per period, and tells the host only if
  // some went.
  asio::awaitable<void> sweep_loop(std::shared_ptr<ServerRun> self) {
    const auto period = options_.timings.effective_sweep_period();
    while (!stopping()) {
      sweep_timer_.expires_after(period);
      auto [ec] = co_await sweep_timer_.async_wait(kTuple);
      // The wait ends by time or by cancel alike; the flag, not the error code, tells which, and
      // keeps a stopping run from sweeping again.
      if (stopping()) break;
      std::size_t removed = 0;
      {
        auto sessions = options_.sessions->lock_ignoring_poison();
        removed = remove_idle_sessions(*sessions, options_.clock->now(), options_.timings.idle_limit);
      }
      // Comes after the table's lock is released, because announce_sessions takes it again.
      if (removed > 0) announce_sessions();
    }
    finish_one();
  }

  // The table's lock ends with the statement that builds the list, so the host is called without
  // it. The announcement lock stays held during that call: a host that waits there for another
  // announcement would block itself.
  void announce_sessions() {
    std::lock_guard order(announcement_order());
    std::vector<SessionInfo> list = session_list(*options_.sessions->lock_ignoring_poison());
    options_.host->sessions_changed(std::move(list));
  }

  // Serves requests one after another on one connection until an error, a stop or an answer that
  // forbids reuse. However the loop ends, the connection is deregistered and counted off below.
  asio::awaitable<void> connection_loop(std::shared_ptr<ServerRun> self, tcp::socket socket,
                                        std::shared_ptr<Connection> connection, std::uint64_t id) {
    beast::tcp_stream stream(std::move(socket));
    connection->stream = &stream;
    // Lives across requests, since a read may bring in the first bytes of the next one.
    beast::flat_buffer buffer;
    try {
      while (!stopping()) {
        connection->idle = true;
        http::request_parser<http::string_body> parser;
        // The body's limit is applied by the JSON routes, after the guard has looked at the header.
        parser.body_limit(boost::none);
        // A peer that sends no request, or never ends its header, gives its descriptor back
        // at the limit; a kept-alive connection waits that long for its next request.
        stream.expires_after(options_.timings.transfer_limit);
        // Reads the header only, so the guard can refuse a request before its body is taken in.
        auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, kTuple);
        stream.expires_never();  // a call may wait for the writer as long as it needs
        connection->idle = false;
        // Covers a peer that closed, the time limit and a stop's cancel; none of them gets an
        // answer.
        if (ec) break;
        Response res = co_await handle(stream, buffer, parser);
        // Reuse needs a body that was dealt with, a client that wants it, and a run that is not
        // ending.
        const bool keep = !res.close && parser.get().keep_alive() && !stopping();
        http::response<http::string_body> out{res.status, parser.get().version()};
        if (res.type == Response::Type::json) out.set(http::field::content_type, "application/json");
        if (res.type == Response::Type::text) out.set(http::field::content_type, "text/plain; charset=utf-8");
        if (!res.allow.empty()) out.set(http::field::allow, res.allow);
        out.body() = std::move(res.body);
        out.keep_alive(keep);
        // Sets the length headers from the body, so it has to come after the body is in place.
        out.prepare_payload();
        stream.expires_after(options_.timings.transfer_limit);
        auto [wec, wn] = co_await http::async_write(stream, out, kTuple);
        if (wec || !keep) break;
      }
    } catch (const std::exception& e) {
      util_io::log_warn(kLogTarget, "mcp: connection: {}", e.what());
    }
    // Cleared before `stream` is destroyed; a cancel that begin_stop posted earlier may still run
    // and checks for null.
    connection->stream = nullptr;
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    {
      std::lock_guard lock(connections_mutex_);
      // Frees the slot that a full accept loop is waiting for.
      connections_.erase(id);
    }
    finish_one();
  }

  // Reads and parses the body of a JSON route; a rejection of the HTTP layer otherwise.
  asio::awaitable<std::expected<Value, Response>> read_json_body(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                                                 http::request_parser<http::string_body>& parser) {
    auto& req = parser.get();
    auto type = req.find(http::field::content_type);
    if (type == req.end() || !is_json_content_type(type->value())) {
      Response r = from_rejection(unsupported_media_type());
      // With the wrong type the body is not read; if there is one, its bytes would be taken for
      // the next request, so the connection has to close.
      r.close = !parser.is_done();
      co_return std::unexpected(std::move(r));
    }
    if (!parser.is_done()) {
      const auto limit = options_.timings.body_limit;
      // A declared length over the limit is refused before any of the body is read: 2097152 bytes
      // pass by default, 2097153 do not. A chunked body declares none and is stopped by the
      // parser's limit below.
      if (parser.content_length() && *parser.content_length() > limit) {
        Response r = from_rejection(body_too_large());
        r.close = true;
        co_return std::unexpected(std::move(r));
      }
      parser.body_limit(limit);
      stream.expires_after(options_.timings.transfer_limit);
      auto [ec, n] = co_await http::async_read(stream, buffer, parser, kTuple);
      stream.expires_never();
      if (ec == http::error::body_limit) {
        Response r = from_rejection(body_too_large());
        r.close = true;
        co_return std::unexpected(std::move(r));
      }
      if (ec) {
        Response r = text_response(400, "Failed to buffer the request body: " + ec.message());
        r.close = true;
        co_return std::unexpected(std::move(r));
      }
    }
    auto value = parse_json_body(req.body());
    // The body has been read in full by now, so bad JSON does not cost the connection.
    if (!value) co_return std::unexpected(from_rejection(value.error()));
    co_return std::move(*value);
  }

  // The order is guard, path, method, body: a caller the guard refuses does not learn which routes
  // exist, and a body is read only for a route that wants one.
  asio::awaitable<Response> handle(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                   http::request_parser<http::string_body>& parser) {
    auto& req = parser.get();
    // Tells a missing header (nullopt) from an empty one. The views point into the parser's
    // message, which outlives the guard's check.
    auto header = [&](auto field) -> std::optional<std::string_view> {
      auto it = req.find(field);
      if (it == req.end()) return std::nullopt;
      return std::string_view(it->value().data(), it->value().size());
    };
    GuardHeaders headers{header(http::field::origin), header(http::field::host), header(http::field::authorization),
                         header(kProtocolHeader)};
    // Taken before anything is read; the answers below that leave the body unread use it to close
    // the connection.
    const bool body_pending = !parser.is_done();
    if (auto refusal = guard_request(headers, guard_)) {
      Response r = json_response(refusal->status, error_envelope(refusal->error));
      r.close = body_pending;
      co_return r;
    }
    std::string_view target(req.target().data(), req.target().size());
    // "/v1/events?session=ab" splits into "/v1/events" and "session=ab". The path must match
    // exactly, so "/v1/events/" is not found.
    std::string_view path = target.substr(0, target.find('?'));
    std::optional<std::string_view> query;
    if (auto q = target.find('?'); q != std::string_view::npos) query = target.substr(q + 1);

    struct Route {
      std::string_view path;
      http::verb method;
    };
    // A new entry also needs a branch at the end of handle(), where whatever is not events, hello
    // or bye is treated as a call.
    static constexpr Route kRoutes[] = {{"/v1/hello", http::verb::post},
                                        {"/v1/call", http::verb::post},
                                        {"/v1/events", http::verb::get},
                                        {"/v1/bye", http::verb::post}};
    const Route* route = nullptr;
    for (const auto& r : kRoutes) {
      if (r.path == path) route = &r;
    }
    if (route == nullptr) {
      Response r{http::status::not_found};
      r.close = body_pending;
      co_return r;
    }
    if (req.method() != route->method) {
      Response r{http::status::method_not_allowed};
      r.allow = route->method == http::verb::get ? "GET,HEAD" : "POST";
      r.close = body_pending;
      co_return r;
    }
    if (path == "/v1/events") {
      Response r = co_await handle_events(query);
      r.close = body_pending;
      co_return r;
    }
    auto body = co_await read_json_body(stream, buffer, parser);
    if (!body) co_return std::move(body.error());
    if (path == "/v1/hello") co_return handle_hello(*body);
    if (path == "/v1/bye") co_return handle_bye(*body);
    co_return co_await handle_call(*body);
  }

  Response handle_hello(const Value& body) {
    auto request = read_hello_request(body);
    if (!request) return from_rejection(request.error());
    auto token = random_token();
    if (!token) return refusal_response(500, AgentErrorKind::internal, token.error());
    // Half of the 64 hexadecimal characters, that is 128 random bits.
    std::string id = token->substr(0, 32);
    {
      auto sessions = options_.sessions->lock_ignoring_poison();
      // With the default limit and 64 sessions present, the next hello gets 429 until a bye, a
      // sweep or the end of a run makes room.
      if (sessions->size() >= options_.timings.max_sessions && !sessions->contains(id)) {
        return refusal_response(429, AgentErrorKind::internal, "too many agent sessions");
      }
      Session session;
      session.client = std::move(request->client);
      session.last_seen = options_.clock->now();
      // Marks the session as this run's, so that finish_one removes it and leaves those of a later
      // run.
      session.run = run_id_;
      (*sessions)[id] = std::move(session);
    }
    announce_sessions();
    std::string out;
    json::Writer w(out, json::Style::compact);
    w.begin_object();
    w.key("session");
    w.string(id);
    w.end_object();
    return json_response(200, std::move(out));
  }

  // Answers 204 whether or not the session existed, so a repeated bye does no harm; the host hears
  // only of a real removal.
  Response handle_bye(const Value& body) {
    auto request = read_session_request(body);
    if (!request) return from_rejection(request.error());
    bool removed = false;
    std::shared_ptr<Notifier> notifier;
    {
      auto sessions = options_.sessions->lock_ignoring_poison();
      if (auto it = sessions->find(request->session); it != sessions->end()) {
        // Copied before the erase, which destroys the session and its reference to the notifier.
        notifier = it->second.notifier;
        sessions->erase(it);
        removed = true;
      }
    }
    // Every poll still waiting on the ended session answers now (404) instead of at the end of
    // its wait: nothing else would wake it, not even the endpoint's stop.
    if (notifier) notifier->notify_all();
    if (removed) announce_sessions();
    return Response{http::status::no_content};
  }

  // Refreshes the last-seen time and returns a copy, so the caller can wait for the host without
  // holding the table's lock.
  std::optional<SessionInfo> touch(const std::string& id) {
    auto sessions = options_.sessions->lock_ignoring_poison();
    auto it = sessions->find(id);
    if (it == sessions->end()) return std::nullopt;
    it->second.last_seen = options_.clock->now();
    return SessionInfo{id, it->second.client};
  }

  // A tool's failure is a normal answer: status 200 with "error" in place of "ok". There is no
  // time limit on the host's work, and the outcome is sent even if the session went away
  // meanwhile.
  asio::awaitable<Response> handle_call(const Value& body) {
    auto request = read_call_request(body);
    if (!request) co_return from_rejection(request.error());
    auto info = touch(request->session);
    if (!info) co_return refusal_response(404, AgentErrorKind::not_found, std::string(kSessionExpired));
    CallOutcome outcome = co_await async_host_call(options_.host, *info, std::move(request->tool),
                                                   std::move(request->args), asio::use_awaitable);
    // A call that waited long for the writer must not let its session expire on the way back.
    (void)touch(request->session);
    std::string out;
    json::Writer w(out, json::Style::compact);
    w.begin_object();
    if (outcome) {
      w.key("ok");
      w.value(*outcome);
    } else {
      w.key("error");
      write_agent_error(w, outcome.error());
    }
    w.end_object();
    // The writer reports its errors here, so `out` may be sent only after this check.
    if (auto written = w.finish(); !written) {
      co_return text_response(500, "Failed to serialize the response: " + written.error().message());
    }
    co_return json_response(200, std::move(out));
  }

  // Takes the whole queue of a present session, refreshing its last-seen time.
  std::optional<std::vector<std::string>> take_notices(const std::string& id, std::shared_ptr<Notifier>* notifier) {
    auto sessions = options_.sessions->lock_ignoring_poison();
    auto it = sessions->find(id);
    if (it == sessions->end()) return std::nullopt;
    it->second.last_seen = options_.clock->now();
    if (notifier != nullptr) *notifier = it->second.notifier;
    return std::exchange(it->second.pending_notices, {});
  }

  // Long poll: answers at once if notices are queued, else waits for a wake-up or the time limit
  // and looks again. An empty list is a normal answer. The session is refreshed only before and
  // after the wait, so idle_limit has to stay above long_poll, as 45 s is above 20 s by default.
  asio::awaitable<Response> handle_events(std::optional<std::string_view> query) {
    auto request = read_events_query(query.value_or(""));
    if (!request) co_return from_rejection(request.error());
    std::shared_ptr<Notifier> notifier;
    auto notices = take_notices(request->session, &notifier);
    if (!notices) co_return refusal_response(404, AgentErrorKind::not_found, std::string(kSessionExpired));
    if (notices->empty() && notifier) {
      auto executor = co_await asio::this_coro::executor;
      // Shared with the wake-up callback, which may still be posted after this coroutine has moved
      // on.
      auto timer = std::make_shared<asio::steady_timer>(executor, options_.timings.long_poll);
      Notifier::WaiterId waiter = 0;
      // The wake-up reaches the timer through the connection's strand, so it cannot come
      // between the registration and the start of the wait.
      bool permit = notifier->take_or_register(
          [timer, executor] { asio::post(executor, [timer] { timer->cancel(); }); }, waiter);
      // A stored permit means that a notify came before the registration, perhaps just after the
      // queue was found empty; waiting now would sit on that notice for the whole poll.
      if (!permit) {
        auto [ec] = co_await timer->async_wait(kTuple);
        // After a timeout the registration is still there, and a later notify would be spent on a
        // poll that has ended.
        notifier->unregister(waiter);
      }
      // Looks the session up afresh, since a bye or a sweep may have removed it during the wait.
      notices = take_notices(request->session, nullptr);
      if (!notices) co_return refusal_response(404, AgentErrorKind::not_found, std::string(kSessionExpired));
    }
    std::string out;
    json::Writer w(out, json::Style::compact);
    w.begin_object();
    w.key("events");
    w.begin_array();
    for (const auto& uri : *notices) {
      w.begin_object();
      w.key("uri");
      w.string(uri);
      w.end_object();
    }
    w.end_array();
    w.end_object();
    co_return json_response(200, std::move(out));
  }

  // Must stay ahead of guard_ and sweep_timer_: members are initialized in declaration order, and
  // both read options_ in the constructor.
  ServeOptions options_;
  GuardConfig guard_;
  tcp::acceptor acceptor_;
  asio::steady_timer sweep_timer_;
  // Loops still running: accept, sweep and one for each connection.
  std::atomic<int> live_{0};
  // Guards stopping_, next_connection_ and connections_.
  std::mutex connections_mutex_;
  bool stopping_ = false;
  std::uint64_t next_connection_ = 0;
  std::map<std::uint64_t, std::shared_ptr<Connection>> connections_;
  const std::uint64_t run_id_ = next_run_id();
};

}  // namespace

// The port is read back from the listener because the guard's accepted Host values contain it; if
// that fails, no run is started. The local pointer may go at the end, since the spawned loops hold
// their own.
void serve_mcp_endpoint(tcp::acceptor listener, ServeOptions options) {
  beast::error_code ec;
  auto endpoint = listener.local_endpoint(ec);
  if (ec) {
    util_io::log_warn(kLogTarget, "mcp: listener: {}", ec.message());
    return;
  }
  auto run = std::make_shared<ServerRun>(std::move(listener), std::move(options), endpoint.port());
  run->start();
}

}  // namespace velmora::velmora_mcp
