/*
 * Keeps a callbook in an SQLite file: licence records, old and new call pairs, counties by ZIP
 * code, and a meta table with the format number, edition and capability byte. CallbookReader
 * checks the format, then answers lookups through four prepared queries and reports failure as
 * false. CallbookWriter replaces a whole table or one meta value per transaction, so a failed
 * change leaves the old content. CallbookBulkLoader fills a new file without a journal and needs
 * Finish to commit what was added. Both writing classes share the field checks and report failure
 * as CallbookError.
 */
#include "samdriver/callbook_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include "common/text.h"

namespace kveldor {

namespace {

// CheckFormat compares this with the "format" row, so raising it makes existing files unreadable
// to this code.
constexpr int kFormatVersion = 1;
// A new file gets an edition and capabilities at once, because CallbookReader::Open refuses a file
// that lacks either row.
constexpr const char* kDefaultEdition = " local     ";
constexpr int kDefaultCapabilities = 0x0F;

// The primary keys are what makes a repeated call or ZIP code fail in StepInsert. Column order
// counts too: CopyFrom moves rows with SELECT *, which matches columns by position.
constexpr const char* kSchema = R"sql(
CREATE TABLE meta (
  key TEXT PRIMARY KEY NOT NULL,
  value NOT NULL
) WITHOUT ROWID;
CREATE TABLE licence (
  call TEXT PRIMARY KEY NOT NULL,
  class TEXT NOT NULL,
  last_name TEXT NOT NULL,
  first_name TEXT NOT NULL,
  middle_initial TEXT NOT NULL,
  street TEXT NOT NULL,
  city TEXT NOT NULL,
  state TEXT NOT NULL,
  zip TEXT NOT NULL,
  birth_year INTEGER NOT NULL,
  birth_day INTEGER NOT NULL,
  expiry_day INTEGER NOT NULL,
  expiry_year INTEGER NOT NULL,
  first_day INTEGER NOT NULL,
  first_year INTEGER NOT NULL,
  edit_mark INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE xref (
  old_call TEXT PRIMARY KEY NOT NULL,
  new_call TEXT NOT NULL
) WITHOUT ROWID;
CREATE INDEX xref_by_new_call ON xref (new_call);
CREATE TABLE county (
  zip TEXT PRIMARY KEY NOT NULL,
  name TEXT NOT NULL
) WITHOUT ROWID;
)sql";

// FindRecord reads these columns by number, from class at 0 to edit_mark at 14, so a change of
// order here must be made there as well.
constexpr const char* kRecordQuery =
    "SELECT class, last_name, first_name, middle_initial, street, city, state, zip, birth_year, birth_day, "
    "expiry_day, expiry_year, first_day, first_year, edit_mark FROM licence WHERE call = ?1";
constexpr const char* kNewCallQuery = "SELECT new_call FROM xref WHERE old_call = ?1";
// A call reached from several old calls names the first of them.
constexpr const char* kOldCallQuery = "SELECT old_call FROM xref WHERE new_call = ?1 ORDER BY old_call LIMIT 1";
constexpr const char* kCountyQuery = "SELECT name FROM county WHERE zip = ?1";
constexpr const char* kMetaQuery = "SELECT value FROM meta WHERE key = ?1";

// A statement that is finalized when it goes out of scope.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      // The message is copied before any further SQLite call can change it. The destructor does
      // not run for a constructor that throws, hence the finalize here.
      std::string message = sqlite3_errmsg(db);
      sqlite3_finalize(stmt_);
      throw CallbookError(message);
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Text of a column with everything from a 00h byte on left out: whatever
// put the value there, no terminator byte is handed on.
std::string ColumnText(sqlite3_stmt* stmt, int column) {
  const unsigned char* text = sqlite3_column_text(stmt, column);
  if (!text) return std::string();
  // The length is asked for after the text, since sqlite3_column_text may convert the value and
  // the byte count must be that of the converted text. An SQL NULL has already returned as an
  // empty string.
  std::string value(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
  size_t end = value.find('\0');
  if (end != std::string::npos) value.resize(end);
  return value;
}

int ColumnInt(sqlite3_stmt* stmt, int column) {
  int64_t value = sqlite3_column_int64(stmt, column);
  // A stored number outside the range of int stops at its limit instead of wrapping: 3000000000
  // becomes 2147483647.
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's string may go away before the
  // step. An empty string has a non-null data pointer and is bound as empty text, not NULL, which
  // the NOT NULL columns would refuse.
  return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

// Runs a prepared single-key query; true with the row's first column text
// when a row is there.
bool QueryText(sqlite3_stmt* stmt, const std::string& key, std::string& value) {
  // A closed reader has null statements, so its lookups find nothing. On a miss, value keeps what
  // it held.
  if (!stmt) return false;
  bool found = false;
  if (BindText(stmt, 1, key) && sqlite3_step(stmt) == SQLITE_ROW) {
    value = ColumnText(stmt, 0);
    found = true;
  }
  // Reset on a hit and on a miss alike: a statement that has been stepped does not accept new
  // bindings until then.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return found;
}

bool HasControlBytes(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Without the cast, bytes from 128 up would be negative where char is signed and would count
    // as control characters; with it they pass.
    unsigned char b = static_cast<unsigned char>(c);
    return b < 32 || b == 127;
  });
}

// An empty result means no problem, the convention of the other Problem functions too. The limit
// counts bytes, so a character stored in two bytes uses two of them.
std::string FieldProblem(const char* field, const std::string& text, size_t limit) {
  if (text.size() > limit) return std::string(field) + " is longer than " + std::to_string(limit) + " characters";
  if (HasControlBytes(text)) return std::string(field) + " holds a control character";
  return std::string();
}

std::string RangeProblem(const char* field, int value, int low, int high) {
  // Both ends are allowed: for 0 to 366, the value 366 passes and 367 is reported.
  if (value < low || value > high)
    return std::string(field) + " must be " + std::to_string(low) + " to " + std::to_string(high);
  return std::string();
}

void Execute(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // SQLite allocates the error text, so it is copied into the message before it is freed and the
    // exception is thrown.
    std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    throw CallbookError(message);
  }
}

// One write transaction: committed by Commit, rolled back otherwise.
class Transaction {
 public:
  // IMMEDIATE takes the write lock at the start, so a conflict with another writer shows up here
  // and not halfway through the changes. If this throws, the destructor does not run and no
  // ROLLBACK is sent.
  explicit Transaction(sqlite3* db) : db_(db) { Execute(db_, "BEGIN IMMEDIATE"); }
  ~Transaction() {
    // This often runs while an exception is on its way out, so the result is ignored rather than
    // thrown.
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    Execute(db_, "COMMIT");
    // Set after the COMMIT has succeeded; when that throws, the destructor still rolls back.
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

// Steps an insert; a key already there is reported as listed twice.
void StepInsert(sqlite3* db, sqlite3_stmt* stmt, const std::string& what) {
  int rc = sqlite3_step(stmt);
  // The statement is made ready for the next row whatever the outcome, which is why the result
  // code is kept in rc first.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (rc == SQLITE_CONSTRAINT) throw CallbookError(what + " is listed twice");
  if (rc != SQLITE_DONE) throw CallbookError(sqlite3_errmsg(db));
}

void SetMeta(sqlite3* db, const char* key, const std::string& text, int number, bool is_text) {
  // REPLACE lets the same call create a row or change it. The value column has no declared type,
  // so a number stays an integer and text stays text; is_text chooses which argument is stored and
  // the other is ignored.
  Statement stmt(db, "INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
  sqlite3_bind_text(stmt.get(), 1, key, -1, SQLITE_STATIC);
  if (is_text)
    BindText(stmt.get(), 2, text);
  else
    sqlite3_bind_int(stmt.get(), 2, number);
  if (sqlite3_step(stmt.get()) != SQLITE_DONE) throw CallbookError(sqlite3_errmsg(db));
}

// Empty when the ZIP code (upper-cased already) and county name can be stored.
std::string CountyProblem(const std::string& zip, const std::string& name) {
  std::string problem = zip.empty() ? "ZIP code is empty" : FieldProblem("ZIP code", zip, 5);
  // The county name is looked at once the ZIP code has passed, so the first problem is the one
  // reported.
  if (problem.empty()) problem = name.empty() ? "county is empty" : FieldProblem("county", name, kMaxCountyLength);
  return problem;
}

std::string CrossReferenceProblem(const std::string& old_call, const std::string& new_call) {
  if (!IsStorableCall(old_call) || !IsStorableCall(new_call))
    return "calls must be 1 to 6 letters A-Z and digits: " + old_call + " " + new_call;
  // Just a pair that points to itself is refused; a chain such as A1 to B2 and B2 to C3 passes, as
  // pairs are checked one at a time.
  if (old_call == new_call) return "call " + old_call + " cannot replace itself";
  return std::string();
}

// BindRecord binds by these numbers: ?1 to ?9 are the texts in column order, ?10 to ?16 the
// integers.
constexpr const char* kRecordInsert =
    "INSERT INTO licence (call, class, last_name, first_name, middle_initial, street, city, state, "
    "zip, birth_year, birth_day, expiry_day, expiry_year, first_day, first_year, edit_mark) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)";

// Checks a record and binds it to kRecordInsert.
void BindRecord(sqlite3_stmt* s, const CallbookRecord& r) {
  // Checking comes before the first bind, so a refused record leaves the statement untouched.
  std::string problem = RecordProblem(r);
  if (!problem.empty()) throw CallbookError("call " + r.call + ": " + problem);
  const std::string* texts[] = {&r.call,   &r.licence_class, &r.last_name, &r.first_name, &r.middle_initial,
                                &r.street, &r.city,          &r.state,     &r.zip};
  for (int i = 0; i < 9; ++i) BindText(s, i + 1, *texts[i]);
  const int numbers[] = {r.birth_year, r.birth_day, r.expiry_day, r.expiry_year, r.first_day, r.first_year, r.edit_mark};
  // SQLite numbers parameters from 1 and nine texts come first: i = 0 binds ?10, the birth year,
  // and i = 6 binds ?16, the edit mark.
  for (int i = 0; i < 7; ++i) sqlite3_bind_int(s, 10 + i, numbers[i]);
}

void CheckFormat(sqlite3* db) {
  try {
    // A file that is no database or has no meta table already fails here. That error is swallowed
    // so that it ends in the same message as a wrong or missing format number.
    Statement stmt(db, kMetaQuery);
    sqlite3_bind_text(stmt.get(), 1, "format", -1, SQLITE_STATIC);
    if (sqlite3_step(stmt.get()) == SQLITE_ROW && sqlite3_column_int(stmt.get(), 0) == kFormatVersion) return;
  } catch (const CallbookError&) {
  }
  throw CallbookError("not a callbook database");
}

}  // namespace

// Lower case is refused, not converted: "N0CALL" passes, "n0call" does not. Callers have to
// upper-case first.
bool IsStorableCall(const std::string& call) {
  if (call.empty() || call.size() > 6) return false;
  return std::all_of(call.begin(), call.end(), [](char c) { return (c >= 'A' && c <= 'Z') || IsDigit(c); });
}

// Returns the first problem found, or an empty string when the record can be stored. BindRecord
// relies on it, so the writer and the bulk loader accept the same records.
std::string RecordProblem(const CallbookRecord& r) {
  if (!IsStorableCall(r.call)) return "call must be 1 to 6 letters A-Z and digits";
  const std::string* texts[] = {&r.licence_class, &r.last_name, &r.first_name, &r.middle_initial,
                                &r.street,        &r.city,      &r.state,      &r.zip};
  const char* names[] = {"class", "last name", "first name", "middle initial", "street", "city", "state", "ZIP code"};
  // The three arrays run in step: index 5 is the city with its limit of 20. A new field needs an
  // entry in each, and a higher loop bound.
  const size_t limits[] = {1, 20, 11, 1, 35, 20, 2, 5};
  for (size_t i = 0; i < 8; ++i) {
    std::string problem = FieldProblem(names[i], *texts[i], limits[i]);
    if (!problem.empty()) return problem;
  }
  // A single blank gets through the length and control-character tests, so it is refused on its
  // own; no class is written as an empty string.
  if (r.licence_class == " ") return "class must be a letter or empty";
  const std::pair<const char*, int> years[] = {
      {"birth year", r.birth_year}, {"expiry year", r.expiry_year}, {"first-licensed year", r.first_year}};
  for (const auto& [name, value] : years) {
    // Years are kept as two digits, so 1987 has to arrive as 87.
    std::string problem = RangeProblem(name, value, 0, 99);
    if (!problem.empty()) return problem;
  }
  const std::pair<const char*, int> days[] = {
      {"birth day", r.birth_day}, {"expiry day", r.expiry_day}, {"first-licensed day", r.first_day}};
  for (const auto& [name, value] : days) {
    // Zero is accepted, and so is 366 whatever the year, since day and year are checked
    // separately.
    std::string problem = RangeProblem(name, value, 0, 366);
    if (!problem.empty()) return problem;
  }
  return RangeProblem("edit mark", r.edit_mark, 0, 255);
}

// ---------------------------------------------------------------- reader

CallbookReader::CallbookReader() = default;
CallbookReader::~CallbookReader() { Close(); }

void CallbookReader::Close() {
  // Statements go before the connection, because sqlite3_close refuses to close while one is left.
  // Finalizing null does nothing and the pointers are cleared, so Close can be called again or on
  // a reader that was never opened.
  for (sqlite3_stmt** stmt : {&record_, &new_call_, &old_call_, &county_}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

bool CallbookReader::Open(const std::string& path) {
  // An earlier callbook is let go first, so a failed Open leaves the reader closed and not on the
  // old file.
  Close();
  if (path.empty()) return false;
  // A FIFO or a device would be waited on or read without end: only a
  // regular file can be a callbook.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  // Read-only and without creating: a missing file stays missing.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite can hand back a connection even when opening fails, and it still has to be closed.
    Close();
    return false;
  }
  // A lookup that meets another connection's lock retries for up to two seconds before it fails.
  sqlite3_busy_timeout(db_, 2000);
  // The read lock is taken on the first lookup and kept until the reader
  // closes: without it every lookup would lock, check and unlock the file
  // and reread its pages, several times the cost of the lookup itself. A
  // change to the file in place waits for the reader to close; an import
  // that renames a new file over it does not.
  sqlite3_exec(db_, "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
  try {
    CheckFormat(db_);
    Statement meta(db_, kMetaQuery);
    std::string edition, capabilities;
    if (!QueryText(meta.get(), "edition", edition) || !QueryText(meta.get(), "capabilities", capabilities)) {
      Close();
      return false;
    }
    edition_ = FitTo(edition, kEditionTextLength);
    // QueryText returns the stored number as text, so it is turned back into a number and held to
    // one byte before the cast: 300 becomes 255.
    capabilities_ = static_cast<uint8_t>(std::clamp(NumericValue(capabilities), 0.0, 255.0));
  } catch (const CallbookError&) {
    Close();
    return false;
  }
  for (auto [stmt, sql] : {std::pair{&record_, kRecordQuery}, std::pair{&new_call_, kNewCallQuery},
                           std::pair{&old_call_, kOldCallQuery}, std::pair{&county_, kCountyQuery}}) {
    if (sqlite3_prepare_v2(db_, sql, -1, stmt, nullptr) != SQLITE_OK) {
      // Close also finalizes the queries that were prepared before the one that failed.
      Close();
      return false;
    }
  }
  return true;
}

bool CallbookReader::FindRecord(const std::string& call, CallbookRecord& record) {
  if (!record_) return false;
  bool found = false;
  if (BindText(record_, 1, call) && sqlite3_step(record_) == SQLITE_ROW) {
    // Starting from a fresh record drops whatever the caller's object held, but this happens on a
    // hit only; after a miss the record is unchanged.
    record = CallbookRecord();
    record.call = call;
    record.licence_class = ColumnText(record_, 0);
    record.last_name = ColumnText(record_, 1);
    record.first_name = ColumnText(record_, 2);
    record.middle_initial = ColumnText(record_, 3);
    record.street = ColumnText(record_, 4);
    record.city = ColumnText(record_, 5);
    record.state = ColumnText(record_, 6);
    record.zip = ColumnText(record_, 7);
    record.birth_year = ColumnInt(record_, 8);
    record.birth_day = ColumnInt(record_, 9);
    record.expiry_day = ColumnInt(record_, 10);
    record.expiry_year = ColumnInt(record_, 11);
    record.first_day = ColumnInt(record_, 12);
    record.first_year = ColumnInt(record_, 13);
    record.edit_mark = ColumnInt(record_, 14);
    found = true;
  }
  // Rewinds the query for the next call. The texts were copied out above, as SQLite's own column
  // pointers do not survive the reset.
  sqlite3_reset(record_);
  sqlite3_clear_bindings(record_);
  return found;
}

bool CallbookReader::FindNewCall(const std::string& old_call, std::string& new_call) {
  return QueryText(new_call_, old_call, new_call);
}

bool CallbookReader::FindOldCall(const std::string& new_call, std::string& old_call) {
  // The statement is named for what it returns: it is keyed by the new call and yields the old
  // one.
  return QueryText(old_call_, new_call, old_call);
}

bool CallbookReader::FindCounty(const std::string& zip, std::string& county) {
  return QueryText(county_, zip, county);
}

// ---------------------------------------------------------------- writer

void CallbookWriter::Create(const std::string& path) {
  std::error_code error;
  // A path that cannot be examined is refused like one that exists, so nothing is opened unless
  // the name was seen to be free.
  if (std::filesystem::exists(path, error) || error) throw CallbookError(path + " already exists");
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "cannot create";
    sqlite3_close(db);
    throw CallbookError(path + ": " + message);
  }
  try {
    // The transaction lives inside the try block, so on a failure it is rolled back before the
    // handler closes the connection.
    Transaction transaction(db);
    Execute(db, kSchema);
    SetMeta(db, "format", "", kFormatVersion, false);
    SetMeta(db, "edition", kDefaultEdition, 0, true);
    SetMeta(db, "capabilities", "", kDefaultCapabilities, false);
    transaction.Commit();
  } catch (const CallbookError&) {
    sqlite3_close(db);
    // A half-made file would make the next Create stop at its exists test.
    std::filesystem::remove(path, error);
    throw;
  }
  sqlite3_close(db);
}

CallbookWriter::CallbookWriter(const std::string& path) {
  // Without SQLITE_OPEN_CREATE a missing callbook is an error; making one is left to Create.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "cannot open";
    sqlite3_close(db_);
    db_ = nullptr;
    throw CallbookError(path + ": " + message);
  }
  // BEGIN IMMEDIATE in the methods below waits up to five seconds for another connection's lock
  // before it throws.
  sqlite3_busy_timeout(db_, 5000);
  try {
    CheckFormat(db_);
  } catch (const CallbookError& e) {
    // The destructor does not run after a constructor throws, so the connection is closed here.
    sqlite3_close(db_);
    db_ = nullptr;
    throw CallbookError(path + ": " + e.what());
  }
}

CallbookWriter::~CallbookWriter() { sqlite3_close(db_); }

void CallbookWriter::ReplaceRecords(const std::vector<CallbookRecord>& records) {
  // The delete and the inserts share one transaction: a bad record or a call listed twice throws,
  // and the previous table is back. An empty list leaves an empty table. Being declared first, the
  // transaction ends after the insert statement has been finalized.
  Transaction transaction(db_);
  Execute(db_, "DELETE FROM licence");
  Statement insert(db_, kRecordInsert);
  for (const CallbookRecord& r : records) {
    BindRecord(insert.get(), r);
    StepInsert(db_, insert.get(), "call " + r.call);
  }
  transaction.Commit();
}

void CallbookWriter::ReplaceCrossReference(const std::vector<std::pair<std::string, std::string>>& pairs) {
  Transaction transaction(db_);
  Execute(db_, "DELETE FROM xref");
  // The old call is the key, so it may appear once, while several old calls may lead to the same
  // new one; FindOldCall then gives the lowest in sort order.
  Statement insert(db_, "INSERT INTO xref (old_call, new_call) VALUES (?1, ?2)");
  for (const auto& [old_call, new_call] : pairs) {
    std::string problem = CrossReferenceProblem(old_call, new_call);
    if (!problem.empty()) throw CallbookError(problem);
    BindText(insert.get(), 1, old_call);
    BindText(insert.get(), 2, new_call);
    StepInsert(db_, insert.get(), "old call " + old_call);
  }
  transaction.Commit();
}

void CallbookWriter::ReplaceCounties(const std::vector<std::pair<std::string, std::string>>& counties) {
  Transaction transaction(db_);
  Execute(db_, "DELETE FROM county");
  Statement insert(db_, "INSERT INTO county (zip, name) VALUES (?1, ?2)");
  for (const auto& [given_zip, name] : counties) {
    // Upper-casing comes before the check and the insert, so two spellings that differ in case
    // count as the same ZIP code and are reported as listed twice.
    std::string zip = UpperCase(given_zip);
    std::string problem = CountyProblem(zip, name);
    if (!problem.empty()) throw CallbookError("ZIP code " + zip + ": " + problem);
    BindText(insert.get(), 1, zip);
    BindText(insert.get(), 2, name);
    StepInsert(db_, insert.get(), "ZIP code " + zip);
  }
  transaction.Commit();
}

void CallbookWriter::SetEdition(const std::string& text) {
  // A text that is too long is refused here, before FitTo is applied to it.
  std::string problem = FieldProblem("edition text", text, kEditionTextLength);
  if (!problem.empty()) throw CallbookError(problem);
  Transaction transaction(db_);
  SetMeta(db_, "edition", FitTo(text, kEditionTextLength), 0, true);
  transaction.Commit();
}

void CallbookWriter::SetCapabilities(int value) {
  std::string problem = RangeProblem("capability byte", value, 0, 255);
  // Thrown before the transaction starts, so a refused value never takes the write lock.
  if (!problem.empty()) throw CallbookError(problem);
  Transaction transaction(db_);
  SetMeta(db_, "capabilities", "", value, false);
  transaction.Commit();
}

// ---------------------------------------------------------------- bulk loader

CallbookBulkLoader::CallbookBulkLoader(const std::string& path) {
  std::error_code error;
  bool exists = std::filesystem::exists(path, error);
  // A file of zero length counts as free: CallbookReplacement creates its new file empty, and that
  // is the state in which a loader can take it over. The last test catches a failure of file_size
  // itself.
  if (error || (exists && std::filesystem::file_size(path, error) != 0) || error)
    throw CallbookError(path + " already exists");
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "cannot create";
    sqlite3_close(db_);
    db_ = nullptr;
    throw CallbookError(path + ": " + message);
  }
  try {
    // The file is thrown away when the load fails, so it needs no journal
    // and no syncing while it is filled.
    Execute(db_, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -65536");
    // This transaction stays open until CopyFrom or Finish commits it, which spares every insert a
    // commit of its own.
    Execute(db_, "BEGIN");
    Execute(db_, kSchema);
    SetMeta(db_, "format", "", kFormatVersion, false);
    SetMeta(db_, "edition", kDefaultEdition, 0, true);
    SetMeta(db_, "capabilities", "", kDefaultCapabilities, false);
    for (auto [stmt, sql] :
         {std::pair{&record_, kRecordInsert}, std::pair{&xref_, "INSERT INTO xref (old_call, new_call) VALUES (?1, ?2)"},
          std::pair{&county_, "INSERT INTO county (zip, name) VALUES (?1, ?2)"}}) {
      // Preparing has to follow the schema, since SQLite looks up the tables while it compiles a
      // statement.
      if (sqlite3_prepare_v2(db_, sql, -1, stmt, nullptr) != SQLITE_OK) throw CallbookError(sqlite3_errmsg(db_));
    }
  } catch (const CallbookError& e) {
    for (sqlite3_stmt* stmt : {record_, xref_, county_}) sqlite3_finalize(stmt);
    sqlite3_close(db_);
    db_ = nullptr;
    throw CallbookError(path + ": " + e.what());
  }
}

CallbookBulkLoader::~CallbookBulkLoader() {
  // After Finish or a failed CopyFrom the pointers are null and nothing happens here. Otherwise
  // the open transaction is dropped uncommitted; deleting the file is left to the caller.
  for (sqlite3_stmt* stmt : {record_, xref_, county_}) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

void CallbookBulkLoader::Step(sqlite3_stmt* stmt, const std::string& what) {
  if (!db_) throw CallbookError("the callbook is closed");
  StepInsert(db_, stmt, what);
}

void CallbookBulkLoader::AddRecord(const CallbookRecord& record) {
  // Step makes the same test, but too late for this method: once the loader is closed record_ is
  // null, and BindRecord would bind to it.
  if (!db_) throw CallbookError("the callbook is closed");
  BindRecord(record_, record);
  // A refused row throws but leaves the loader open, so the caller decides whether to go on or
  // give up the file.
  Step(record_, "call " + record.call);
}

void CallbookBulkLoader::AddCrossReference(const std::string& old_call, const std::string& new_call) {
  // The same rules as in CallbookWriter::ReplaceCrossReference, so both ways of filling the table
  // take the same pairs.
  std::string problem = CrossReferenceProblem(old_call, new_call);
  if (!problem.empty()) throw CallbookError(problem);
  if (!db_) throw CallbookError("the callbook is closed");
  BindText(xref_, 1, old_call);
  BindText(xref_, 2, new_call);
  Step(xref_, "old call " + old_call);
}

void CallbookBulkLoader::AddCounty(const std::string& given_zip, const std::string& county) {
  std::string zip = UpperCase(given_zip);
  std::string problem = CountyProblem(zip, county);
  if (!problem.empty()) throw CallbookError("ZIP code " + zip + ": " + problem);
  if (!db_) throw CallbookError("the callbook is closed");
  BindText(county_, 1, zip);
  BindText(county_, 2, county);
  Step(county_, "ZIP code " + zip);
}

void CallbookBulkLoader::SetEdition(const std::string& text) {
  std::string problem = FieldProblem("edition text", text, kEditionTextLength);
  if (!problem.empty()) throw CallbookError(problem);
  if (!db_) throw CallbookError("the callbook is closed");
  // The loader's own transaction is already open, so no Transaction object is used: SQLite does
  // not nest BEGIN.
  SetMeta(db_, "edition", FitTo(text, kEditionTextLength), 0, true);
}

void CallbookBulkLoader::SetCapabilities(int value) {
  std::string problem = RangeProblem("capability byte", value, 0, 255);
  if (!problem.empty()) throw CallbookError(problem);
  if (!db_) throw CallbookError("the callbook is closed");
  SetMeta(db_, "capabilities", "", value, false);
}

// Adds the chosen tables of another callbook; parts is a set of Part bits. The source is attached,
// checked for its format, copied in one transaction and detached. A call or ZIP code that was
// loaded before makes the plain INSERT fail, and any failure closes the loader for good.
void CallbookBulkLoader::CopyFrom(const std::string& path, unsigned parts) {
  if (!db_) throw CallbookError("the callbook is closed");
  // A database is attached outside a transaction only.
  try {
    // What was added so far is committed here and cannot be taken back if the copy fails.
    Execute(db_, "COMMIT");
    {
      // The inner block finalizes this statement before the next transaction begins; the format
      // query below gets a block of its own for the same reason, as an unfinished read would hold
      // up the DETACH.
      Statement attach(db_, "ATTACH DATABASE ?1 AS source");
      BindText(attach.get(), 1, path);
      if (sqlite3_step(attach.get()) != SQLITE_DONE) throw CallbookError(sqlite3_errmsg(db_));
    }
    Execute(db_, "BEGIN");
    {
      Statement format(db_, "SELECT value FROM source.meta WHERE key = 'format'");
      if (sqlite3_step(format.get()) != SQLITE_ROW || sqlite3_column_int(format.get(), 0) != kFormatVersion)
        throw CallbookError("not a callbook database");
    }
    // Rows are copied inside SQLite, so they pass the table constraints but not RecordProblem or
    // the other field checks.
    if (parts & kRecords) Execute(db_, "INSERT INTO main.licence SELECT * FROM source.licence");
    if (parts & kCrossReference) Execute(db_, "INSERT INTO main.xref SELECT * FROM source.xref");
    if (parts & kCounties) Execute(db_, "INSERT INTO main.county SELECT * FROM source.county");
    // These two rows exist from the constructor on, which is why this copy replaces where the
    // others insert.
    if (parts & kEditionAndCapabilities)
      Execute(db_,
              "INSERT OR REPLACE INTO main.meta SELECT key, value FROM source.meta "
              "WHERE key IN ('edition', 'capabilities')");
    // The source cannot be detached inside a transaction, and the loader needs one open again
    // afterwards for later additions and for Finish.
    Execute(db_, "COMMIT");
    Execute(db_, "DETACH DATABASE source");
    Execute(db_, "BEGIN");
  } catch (const CallbookError& e) {
    // Either command can fail, depending on how far the copy came, so their results are ignored;
    // the first error is the one reported.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "DETACH DATABASE source", nullptr, nullptr, nullptr);
    // Without a journal the new file cannot be trusted after a failed copy.
    for (sqlite3_stmt** stmt : {&record_, &xref_, &county_}) {
      sqlite3_finalize(*stmt);
      *stmt = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
    throw CallbookError(path + ": " + e.what());
  }
}

int64_t CallbookBulkLoader::CountRows(Part part) {
  if (!db_) throw CallbookError("the callbook is closed");
  // Part values can be combined for CopyFrom but not here: a combination, or
  // kEditionAndCapabilities, matches no case and throws.
  const char* sql = part == kRecords          ? "SELECT count(*) FROM licence"
                    : part == kCrossReference ? "SELECT count(*) FROM xref"
                    : part == kCounties       ? "SELECT count(*) FROM county"
                                              : nullptr;
  if (!sql) throw CallbookError("no such table");
  Statement count(db_, sql);
  if (sqlite3_step(count.get()) != SQLITE_ROW) throw CallbookError(sqlite3_errmsg(db_));
  return sqlite3_column_int64(count.get(), 0);
}

int64_t CallbookBulkLoader::RecordsWithoutCounty() {
  if (!db_) throw CallbookError("the callbook is closed");
  // ZIP codes are compared exactly. NOT IN depends on county.zip being NOT NULL: a single null
  // there would make the test unknown for the unmatched records and the count 0.
  Statement count(db_, "SELECT count(*) FROM licence WHERE zip NOT IN (SELECT zip FROM county)");
  if (sqlite3_step(count.get()) != SQLITE_ROW) throw CallbookError(sqlite3_errmsg(db_));
  return sqlite3_column_int64(count.get(), 0);
}

void CallbookBulkLoader::Finish() {
  if (!db_) throw CallbookError("the callbook is closed");
  // If the commit fails, the exception leaves db_ and the statements in place for the destructor
  // to release.
  Execute(db_, "COMMIT");
  for (sqlite3_stmt** stmt : {&record_, &xref_, &county_}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  // The result is checked because SQLite refuses to close a connection that still has statements,
  // and the caller must not take such a file as finished. Clearing db_ makes later calls throw
  // that the callbook is closed.
  int rc = sqlite3_close(db_);
  db_ = nullptr;
  if (rc != SQLITE_OK) throw CallbookError("the callbook did not close");
}

}  // namespace kveldor
