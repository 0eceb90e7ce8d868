/*
 * Turns SQLite's C calls into owned handles whose failures mostly surface as exceptions. A
 * statement borrows the connection it was prepared on, to run and to fetch error text, so the
 * connection must outlive it. The usual course is prepare, bind, step, read columns while a row is
 * current, then Reset before binding again.
 */
#include "samdriver/sqlite_handle.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace kveldor {

void SqliteDatabase::Closer::operator()(sqlite3* db) const { sqlite3_close(db); }

SqliteDatabase::SqliteDatabase(const std::string& path, int flags, const char* fallback) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // Owned before rc is examined, because SQLite usually hands out a connection even when opening
  // fails, and that one must be closed too.
  db_.reset(db);
  if (rc != SQLITE_OK) {
    // Copied now, since the text belongs to the connection that the next line closes.
    std::string message = db ? sqlite3_errmsg(db) : fallback;
    db_.reset();
    throw CallbookError(message);
  }
}

bool SqliteDatabase::Close() { return sqlite3_close(db_.release()) == SQLITE_OK; }

std::string SqliteDatabase::Message() const { return db_ ? sqlite3_errmsg(db_.get()) : "the callbook is closed"; }

void SqliteDatabase::Execute(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : Message();
    sqlite3_free(error);
    throw CallbookError(message);
  }
}

void SqliteDatabase::ExecuteQuietly(const char* sql) { sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr); }

void SqliteStatement::Finalizer::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) : db_(db) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  stmt_.reset(stmt);
  if (rc != SQLITE_OK) throw CallbookError(sqlite3_errmsg(db));
}

void SqliteStatement::Check(int rc) {
  if (rc != SQLITE_OK) throw CallbookError(sqlite3_errmsg(db_));
}

void SqliteStatement::Bind(int index, std::string_view text) {
  Check(sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

void SqliteStatement::Bind(int index, int number) { Check(sqlite3_bind_int(stmt_.get(), index, number)); }

bool SqliteStatement::TryBind(int index, std::string_view text) {
  return sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
         SQLITE_OK;
}

int SqliteStatement::Step() { return sqlite3_step(stmt_.get()); }

void SqliteStatement::Run() {
  // A returned row counts as failure too: only SQLITE_DONE passes.
  if (Step() != SQLITE_DONE) throw CallbookError(sqlite3_errmsg(db_));
}

void SqliteStatement::Reset() {
  // Resetting alone keeps the bound values; clearing them to NULL stops one run's values from
  // reaching the next.
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
}

std::string SqliteStatement::ColumnText(int column) const {
  // Fetched before the byte count, because this call may convert the value to UTF-8 and so change
  // its length. SQL NULL gives a null pointer, hence an empty string.
  const unsigned char* text = sqlite3_column_text(stmt_.get(), column);
  if (!text) return std::string();
  std::string value(reinterpret_cast<const char*>(text),
                    static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), column)));
  size_t end = value.find('\0');
  if (end != std::string::npos) value.resize(end);
  return value;
}

int SqliteStatement::ColumnInt(int column) const {
  // 4294967298 becomes 2147483647, where a bare cast would keep the low 32 bits and give 2.
  return static_cast<int>(
      std::clamp<int64_t>(ColumnInt64(column), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int64_t SqliteStatement::ColumnInt64(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

}  // namespace kveldor
