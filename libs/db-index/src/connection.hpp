// The inside of an IndexDb: the engine handle and its cache of prepared statements.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velmora/db-index/db_error.hpp"
#include "velmora/db-index/index_db.hpp"

namespace velmora::db_index {

// The engine's current error on `db` as a DbError of `kind`.
DbError engine_error(sqlite3* db, DbErrorKind kind = DbErrorKind::Sqlite);

namespace detail {

struct Connection {
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool busy = false;  // handed out; a nested use of the same text gets a fresh statement
  };

  explicit Connection(sqlite3* handle) : db(handle) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* db;
  std::unordered_map<std::string, Cached, StringHash, std::equal_to<>> cache;
  std::filesystem::path path;        // the file, for companions; empty on a companion
  std::vector<IndexDb> companions;   // read-only, opened on first use
};

}  // namespace detail

// The wait of a connection that finds the file locked.
inline constexpr int kBusyTimeoutMs = 5000;

}  // namespace velmora::db_index
