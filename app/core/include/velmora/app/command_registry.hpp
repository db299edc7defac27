// CommandRegistry: the bodies of the application commands, by name. Feature files register
// their bodies once while the application is assembled (see docs/commands.md); afterwards the
// registry is only read, from every thread.
//
// A typed body declares its arguments as parameters; they are read from the payload under the
// command table's keys, in the table's order, and the first that fails rejects the call with
// the dispatcher's plain text before the body runs:
//
//   registry.add<std::string, std::optional<std::string>>("some_cmd",
//       [](CommandContext& ctx, std::string path, std::optional<std::string> lang) -> CommandResult {…});
//
// add_deferred bodies receive the ReplyOnce and may answer later from any thread.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "velmora/app/arguments.hpp"
#include "velmora/app/command_table.hpp"
#include "velmora/app/reply.hpp"

namespace velmora::app {

class App;
using AppHandle = std::shared_ptr<App>;

// What a body may reach besides its arguments: the application handle (managed states,
// settings, folders, events, runtime), its own table row and the calling window.
class CommandContext {
 public:
  CommandContext(AppHandle app, const CommandSpec& row, std::string window_label)
      : app_(std::move(app)), row_(&row), window_label_(std::move(window_label)) {}
  App& app() const { return *app_; }
  const AppHandle& handle() const { return app_; }
  const CommandSpec& row() const { return *row_; }
  const std::string& window_label() const { return window_label_; }

 private:
  AppHandle app_;
  const CommandSpec* row_;
  std::string window_label_;
};

using ErasedBody = std::function<void(CommandContext&, const Payload&, ReplyOnce)>;

namespace detail {

template <typename T>
bool decode_into(const CommandSpec& row, const Payload& payload, std::string_view key, std::optional<T>& slot,
                 std::optional<Rejection>& failure) {
  if (auto refused = refuse_argument(row, payload, key)) {
    failure = std::move(*refused);
    return false;
  }
  auto value = read_argument<T>(row, payload, key);
  if (!value) {
    failure = invalid_args_message(key, row.name, value.error());
    return false;
  }
  slot.emplace(std::move(*value));
  return true;
}

// Reads every argument in key order; the first failure stops the reading.
template <typename... Args, std::size_t... I>
std::expected<std::tuple<Args...>, Rejection> decode_arguments(const CommandSpec& row, const Payload& payload,
                                                               std::index_sequence<I...>) {
  std::tuple<std::optional<Args>...> slots;
  std::optional<Rejection> failure;
  bool ok = (decode_into<Args>(row, payload, row.keys[I], std::get<I>(slots), failure) && ...);
  if (!ok) return std::unexpected(std::move(*failure));
  return std::tuple<Args...>(std::move(*std::get<I>(slots))...);
}

}  // namespace detail

class CommandRegistry {
 public:
  // body(CommandContext&, Args...) -> CommandResult
  template <typename... Args, typename F>
  void add(std::string_view name, F body) {
    add_deferred<Args...>(name, [body = std::move(body)](CommandContext& ctx, ReplyOnce reply, Args... args) {
      reply.finish(body(ctx, std::move(args)...));
    });
  }

  // body(CommandContext&, ReplyOnce, Args...) -> void; answers through the ReplyOnce.
  template <typename... Args, typename F>
  void add_deferred(std::string_view name, F body) {
    const CommandSpec& row = checked_spec(name, sizeof...(Args));
    add_erased(row, [body = std::move(body)](CommandContext& ctx, const Payload& payload, ReplyOnce reply) {
      auto args = detail::decode_arguments<Args...>(ctx.row(), payload, std::index_sequence_for<Args...>{});
      if (!args) {
        reply.reject(std::move(args.error()));
        return;
      }
      std::apply([&](auto&&... a) { body(ctx, reply, std::move(a)...); }, std::move(*args));
    });
  }

  // nullptr when the command has no body yet.
  const ErasedBody* find(std::string_view name) const;
  bool has(std::string_view name) const { return find(name) != nullptr; }
  // Names of the table that have no body, in table order.
  std::vector<std::string_view> unavailable() const;

 private:
  const CommandSpec& checked_spec(std::string_view name, std::size_t arity) const;
  void add_erased(const CommandSpec& row, ErasedBody body);
  [[noreturn]] static void fatal(const std::string& message);

  std::map<std::string, ErasedBody, std::less<>> bodies_;
};

// The answer of a command whose body is not built yet: internal "not available yet: {name}".
CommandError not_available_yet(std::string_view name);

}  // namespace velmora::app
