// Owning handles on an SQLite connection and its prepared statements, so
// that no path forgets to finalize or close. SQLite's failures are thrown as
// CallbookError with SQLite's message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "samdriver/callbook_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kveldor {

// A connection, closed when the handle goes.
class SqliteDatabase {
 public:
  SqliteDatabase() = default;
  // Opens path with the sqlite3_open_v2 flags; on failure throws with
  // SQLite's message (or fallback when SQLite gave no connection).
  SqliteDatabase(const std::string& path, int flags, const char* fallback);

  sqlite3* get() const { return db_.get(); }
  explicit operator bool() const { return db_ != nullptr; }
  // Closes now; false when SQLite refuses (a statement is still open).
  bool Close();
  // SQLite's text for the last failure on this connection.
  std::string Message() const;
  // Runs SQL text of one or more statements without results.
  void Execute(const char* sql);
  // The same, where a failure is of no consequence.
  void ExecuteQuietly(const char* sql);

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Closer> db_;
};

// A prepared statement, finalized when the handle goes. Binds are checked:
// Bind throws, TryBind answers false, when SQLite refuses the value.
class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(sqlite3* db, const char* sql);

  sqlite3_stmt* get() const { return stmt_.get(); }
  explicit operator bool() const { return stmt_ != nullptr; }

  // Texts are copied by SQLite; parameters count from 1.
  void Bind(int index, std::string_view text);
  void Bind(int index, int number);
  [[nodiscard]] bool TryBind(int index, std::string_view text);

  // sqlite3_step's result.
  int Step();
  // Steps a statement that returns nothing and throws unless it is done.
  void Run();
  // Ready for the next binds and step.
  void Reset();

  // Column texts end at a 00h byte: whatever put the value there, no
  // terminator byte is handed on.
  std::string ColumnText(int column) const;
  // Column numbers are clamped to the range of int.
  int ColumnInt(int column) const;
  int64_t ColumnInt64(int column) const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const;
  };
  void Check(int rc);
  sqlite3* db_ = nullptr;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

}  // namespace kveldor
