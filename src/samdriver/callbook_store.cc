/*
 * Keeps the callbook in a SQLite file, with a reader for lookups, a writer for changes and a bulk
 * loader that fills new files. The reader checks the format and prepares its queries once when it
 * opens; if a journal was left behind, it has it rolled back, in place or in a copy. A writer's
 * change is not made in the old file: under a lock, the loader fills a new file with the kept
 * parts and the new ones, which then takes the callbook's name. Finish must come before that step,
 * and the loader refuses further work after it.
 */
#include "samdriver/callbook_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "common/text.h"
#include "samdriver/callbook_replacement.h"

namespace kveldor {

namespace {

// Format 2 added each record's source, class text and whether it has dates;
// format 1 files are still read (as records without them).
constexpr int kFormatVersion = 2;
constexpr int kFirstFormat = 1;
// Eleven characters with its leading space and trailing padding, the full length of an edition
// text.
constexpr const char* kDefaultEdition = " local     ";
constexpr int kDefaultCapabilities = 0x0F;

// The order of the licence columns matters: CopyFrom inserts by position, so its select list must
// follow this table column for column.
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
  edit_mark INTEGER NOT NULL,
  source TEXT NOT NULL,
  class_text TEXT NOT NULL,
  dates_known INTEGER NOT NULL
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

// A string literal, so the compiler joins it to the literals beside it. The queries, the inserts
// and CopyFrom share it and so agree on the order of these fifteen columns; the call is not among
// them.
#define KVELDOR_RECORD_COLUMNS_1                                                                          \
  "class, last_name, first_name, middle_initial, street, city, state, zip, birth_year, birth_day, expiry_day, " \
  "expiry_year, first_day, first_year, edit_mark"
// FindRecord reads the result by number: 0 to 14 are the shared columns, 15 the source, 16 the
// class text, 17 the date flag. The query for format 1 fills the last three with constants, so the
// same reads serve both formats.
constexpr const char* kRecordQuery =
    "SELECT " KVELDOR_RECORD_COLUMNS_1 ", source, class_text, dates_known FROM licence WHERE call = ?1";
// Format 1 held no source, class text or date flag.
constexpr const char* kFirstFormatRecordQuery =
    "SELECT " KVELDOR_RECORD_COLUMNS_1 ", '', '', 1 FROM licence WHERE call = ?1";
constexpr const char* kNewCallQuery = "SELECT new_call FROM xref WHERE old_call = ?1";
// A call reached from several old calls names the first of them.
constexpr const char* kOldCallQuery = "SELECT old_call FROM xref WHERE new_call = ?1 ORDER BY old_call LIMIT 1";
constexpr const char* kCountyQuery = "SELECT name FROM county WHERE zip = ?1";
// The value column has no declared type, so meta holds the edition as text and the capability byte
// as a number; both are read with this query.
constexpr const char* kMetaQuery = "SELECT value FROM meta WHERE key = ?1";

// A statement that is finalized when it goes out of scope.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      // The message is copied before another call on the connection can replace it. A constructor
      // that throws gets no destructor call, so the statement is finalized here.
      std::string message = sqlite3_errmsg(db);
      sqlite3_finalize(stmt_);
      throw CallbookError(message);
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalize the same statement a second time.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Text of a column with everything from a 00h byte on left out: whatever
// put the value there, no terminator byte is handed on.
std::string ColumnText(sqlite3_stmt* stmt, int column) {
  // The text is asked for before its byte count, so that the count belongs to the UTF-8 form. A
  // NULL column gives a null pointer and is answered as an empty text.
  const unsigned char* text = sqlite3_column_text(stmt, column);
  if (!text) return std::string();
  std::string value(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
  // A stored "AB", 00h, "CD" comes back as "AB".
  size_t end = value.find('\0');
  if (end != std::string::npos) value.resize(end);
  return value;
}

int ColumnInt(sqlite3_stmt* stmt, int column) {
  int64_t value = sqlite3_column_int64(stmt, column);
  // A number too large for an int ends at the nearest limit instead of wrapping: 5000000000
  // becomes 2147483647.
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's string may change or go
  // before the statement is stepped. Parameters count from 1, result columns from 0.
  return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

// Runs a prepared single-key query; true with the row's first column text
// when a row is there.
bool QueryText(sqlite3_stmt* stmt, const std::string& key, std::string& value) {
  // A reader that is not open has null statements; its lookups then find nothing.
  if (!stmt) return false;
  bool found = false;
  // A failed bind or step looks the same to the caller as a key that is not held, and value stays
  // as it was.
  if (BindText(stmt, 1, key) && sqlite3_step(stmt) == SQLITE_ROW) {
    value = ColumnText(stmt, 0);
    found = true;
  }
  // Reset on both paths, found or not: SQLite refuses to bind new values to a statement that is
  // still in the middle of a run.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return found;
}

bool HasControlBytes(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Without the cast, bytes from 128 up could be negative and count as control bytes.
    unsigned char b = static_cast<unsigned char>(c);
    return b < 32 || b == 127;
  });
}

std::string FieldProblem(const char* field, const std::string& text, size_t limit) {
  // Bytes are counted, not letters. The length is tested first, so a text with both problems is
  // reported as too long.
  if (text.size() > limit) return std::string(field) + " is longer than " + std::to_string(limit) + " characters";
  if (HasControlBytes(text)) return std::string(field) + " holds a control character";
  return std::string();
}

std::string RangeProblem(const char* field, int value, int low, int high) {
  if (value < low || value > high)
    return std::string(field) + " must be " + std::to_string(low) + " to " + std::to_string(high);
  return std::string();
}

void Execute(sqlite3* db, const char* sql) {
  // SQLite allocates this message and sqlite3_free must release it, which happens once the text is
  // copied and before the throw. With several statements in sql, those before the failing one have
  // already run.
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    throw CallbookError(message);
  }
}

// Steps an insert; a key already there is reported as listed twice.
void StepInsert(sqlite3* db, sqlite3_stmt* stmt, const std::string& what) {
  // The result is kept while the statement is reset and its values cleared, so the statement is
  // ready for the next row even when this one throws.
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (rc == SQLITE_CONSTRAINT) throw CallbookError(what + " is listed twice");
  if (rc != SQLITE_DONE) throw CallbookError(sqlite3_errmsg(db));
}

void SetMeta(sqlite3* db, const char* key, const std::string& text, int number, bool is_text) {
  // Replacing lets the same function write the defaults of a new file and overwrite them later.
  Statement stmt(db, "INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
  sqlite3_bind_text(stmt.get(), 1, key, -1, SQLITE_STATIC);
  // is_text picks which of text and number is stored; the other one is ignored.
  if (is_text)
    BindText(stmt.get(), 2, text);
  else
    sqlite3_bind_int(stmt.get(), 2, number);
  if (sqlite3_step(stmt.get()) != SQLITE_DONE) throw CallbookError(sqlite3_errmsg(db));
}

// Empty when the ZIP code (upper-cased already) and county name can be stored.
std::string CountyProblem(const std::string& zip, const std::string& name) {
  // The county is looked at only when the ZIP code passes, so at most one problem is reported.
  std::string problem = zip.empty() ? "ZIP code is empty" : FieldProblem("ZIP code", zip, 5);
  if (problem.empty()) problem = name.empty() ? "county is empty" : FieldProblem("county", name, kMaxCountyLength);
  return problem;
}

std::string CrossReferenceProblem(const std::string& old_call, const std::string& new_call) {
  // Both calls go into the message, so the bad line can be found in a long list.
  if (!IsStorableCall(old_call) || !IsStorableCall(new_call))
    return "calls must be 1 to 6 letters A-Z and digits: " + old_call + " " + new_call;
  if (old_call == new_call) return "call " + old_call + " cannot replace itself";
  return std::string();
}

// The verb has to be a string literal. Parameter 1 is the call, 2 to 16 are the shared columns and
// 17 to 19 the source, class text and date flag, the numbers BindRecord uses.
#define KVELDOR_RECORD_INSERT(verb)                                                                 \
  verb " INTO licence (call, " KVELDOR_RECORD_COLUMNS_1 ", source, class_text, dates_known) "      \
       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)"
// The first insert fails on a call that is already there; the second leaves the record that is
// there and ends without an error.
constexpr const char* kRecordInsert = KVELDOR_RECORD_INSERT("INSERT");
constexpr const char* kRecordInsertIfFree = KVELDOR_RECORD_INSERT("INSERT OR IGNORE");

// Checks a record and binds it to kRecordInsert.
void BindRecord(sqlite3_stmt* s, const CallbookRecord& r) {
  // Checked before the first bind, so a refused record leaves nothing bound. The inserts take the
  // same parameters, so this serves both of them.
  std::string problem = RecordProblem(r);
  if (!problem.empty()) throw CallbookError("call " + r.call + ": " + problem);
  const std::string* texts[] = {&r.call,   &r.licence_class, &r.last_name, &r.first_name, &r.middle_initial,
                                &r.street, &r.city,          &r.state,     &r.zip};
  // Nine texts go to parameters 1 to 9, then seven numbers to 10 to 16. The order of both arrays
  // has to follow the column list.
  for (int i = 0; i < 9; ++i) BindText(s, i + 1, *texts[i]);
  const int numbers[] = {r.birth_year, r.birth_day, r.expiry_day, r.expiry_year, r.first_day, r.first_year, r.edit_mark};
  for (int i = 0; i < 7; ++i) sqlite3_bind_int(s, 10 + i, numbers[i]);
  BindText(s, 17, r.source);
  BindText(s, 18, r.class_text);
  sqlite3_bind_int(s, 19, r.dates_known ? 1 : 0);
}

// The file format of a callbook (kFirstFormat or kFormatVersion), read from
// the meta table of schema (main or an attached one).
int CheckFormat(sqlite3* db, const std::string& schema = "main") {
  try {
    // A schema name cannot be a bound parameter, so it is pasted into the SQL; the callers pass
    // only the fixed names main and source.
    Statement stmt(db, ("SELECT value FROM " + schema + ".meta WHERE key = 'format'").c_str());
    if (sqlite3_step(stmt.get()) == SQLITE_ROW) {
      // A value that is no number reads as 0, which is neither format. A file without a meta table
      // already fails at the prepare, and the catch below turns that into the same message.
      const int format = sqlite3_column_int(stmt.get(), 0);
      if (format == kFirstFormat || format == kFormatVersion) return format;
    }
  } catch (const CallbookError&) {
  }
  throw CallbookError("not a callbook database");
}

// Opens a callbook file for writing and reads from it, which rolls back the
// journal of a change cut short.
bool RollBack(const std::string& path) {
  sqlite3* db = nullptr;
  // Opening does not read the file yet, so the query is what makes SQLite find the journal and
  // roll it back. Without the create flag, a missing file stays missing.
  const bool done = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
  // SQLite can hand out a connection even when the open fails, so it is closed either way; closing
  // a null one does nothing.
  sqlite3_close(db);
  return done;
}

}  // namespace

bool IsStorableCall(const std::string& call) {
  // Empty calls fail here: all_of would accept them, as it has no character to object to.
  if (call.empty() || call.size() > 6) return false;
  return std::all_of(call.begin(), call.end(), [](char c) { return (c >= 'A' && c <= 'Z') || IsDigit(c); });
}

std::string RecordProblem(const CallbookRecord& r) {
  if (!IsStorableCall(r.call)) return "call must be 1 to 6 letters A-Z and digits";
  const std::string* texts[] = {&r.licence_class, &r.last_name, &r.first_name, &r.middle_initial,
                                &r.street,        &r.city,      &r.state,      &r.zip};
  const char* names[] = {"class", "last name", "first name", "middle initial", "street", "city", "state", "ZIP code"};
  // A record without dates has room for a sixth ZIP character.
  const size_t limits[] = {1, 20, 11, 1, 35, 20, 2, r.dates_known ? size_t{5} : size_t{6}};
  // Text, name and limit share an index. With dates_known false, a ZIP code of six characters
  // passes; with it true, the limit is five.
  for (size_t i = 0; i < 8; ++i) {
    std::string problem = FieldProblem(names[i], *texts[i], limits[i]);
    if (!problem.empty()) return problem;
  }
  // A space is one byte and no control character, so the loop above lets it through.
  if (r.licence_class == " ") return "class must be a letter or empty";
  std::string class_problem = FieldProblem("class text", r.class_text, kMaxClassTextLength);
  if (!class_problem.empty()) return class_problem;
  // The source is a std::string, so these compare the characters and not the pointers.
  if (r.source != kSourceUls && r.source != kSourceIsed && r.source != kSourceLocal)
    return "source must be uls, ised or local";
  const std::pair<const char*, int> years[] = {
      {"birth year", r.birth_year}, {"expiry year", r.expiry_year}, {"first-licensed year", r.first_year}};
  for (const auto& [name, value] : years) {
    std::string problem = RangeProblem(name, value, 0, 99);
    if (!problem.empty()) return problem;
  }
  const std::pair<const char*, int> days[] = {
      {"birth day", r.birth_day}, {"expiry day", r.expiry_day}, {"first-licensed day", r.first_day}};
  // 0 stands for no date, and 366 is the last day of a leap year.
  for (const auto& [name, value] : days) {
    std::string problem = RangeProblem(name, value, 0, 366);
    if (!problem.empty()) return problem;
  }
  return RangeProblem("edit mark", r.edit_mark, 0, 255);
}

// ---------------------------------------------------------------- reader

CallbookReader::CallbookReader() = default;
CallbookReader::~CallbookReader() { Close(); }

void CallbookReader::Close() {
  // Statements go first: sqlite3_close refuses a connection that still has some. Finalizing a null
  // statement does nothing, so Close also works after a half-finished open or when called twice.
  for (sqlite3_stmt** stmt : {&record_, &new_call_, &old_call_, &county_}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

bool CallbookReader::Open(const std::string& path) {
  // The earlier callbook is closed before the new path is looked at, so a failed Open leaves the
  // reader closed, not on the old file.
  Close();
  failure_.clear();
  notice_.clear();
  if (path.empty()) {
    failure_ = "no file named";
    return false;
  }
  // A FIFO or a device would be waited on or read without end: only a
  // regular file can be a callbook.
  std::error_code kind_error;
  // Symbolic links are followed. With the error code given, nothing is thrown: a missing file or
  // an unreadable folder gets the same answer as a device.
  if (!std::filesystem::is_regular_file(path, kind_error)) {
    failure_ = "it is no regular file";
    return false;
  }
  if (OpenReadOnly(path)) return true;
  // A change cut short (by an older version of the tools, or by another
  // program) can leave its journal: the file is whole only together with it,
  // and a read-only open refuses it. The first read with write access rolls
  // it back, after which the file is the callbook as it was before.
  std::error_code error;
  const std::string journal = path + "-journal";
  // A missing journal makes file_size set error, and an empty one has nothing to roll back. In
  // both cases the journal is not the cause, and the failure text that OpenReadOnly left stands.
  if (!std::filesystem::exists(path, error) || std::filesystem::file_size(journal, error) == 0 || error)
    return false;
  // Rolling back uses a connection of its own, closed again before the file is opened read-only a
  // second time.
  if (RollBack(path) && OpenReadOnly(path)) return true;
  // Without write access, the callbook as it was comes from a copy of the
  // file and its journal rolled back in a scratch folder.
  if (OpenRolledBackCopy(path, journal)) {
    notice_ = "the callbook " + path + " has the journal " + journal +
              " of a change that was cut short and is read from a rolled-back copy; a lookup with kveldor-callbook "
              "by a user who may write the file and its folder repairs it";
    return true;
  }
  // This replaces the text from the read-only attempt, which would not tell the sysop about the
  // journal.
  failure_ = "a change that was cut short left its journal " + journal +
             ", and rolling it back needs write access to the file and its folder";
  return false;
}

bool CallbookReader::OpenRolledBackCopy(const std::string& path, const std::string& journal) {
  namespace fs = std::filesystem;
  const char* scratch = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string folder = std::string(scratch && *scratch ? scratch : "/tmp") + "/kveldor-callbook-XXXXXX";
  // mkdtemp writes the name it chose over the X's in folder, so folder names the real directory
  // from here on.
  if (!mkdtemp(folder.data())) return false;
  const std::string copy = folder + "/callbook.db";
  std::error_code error;
  // SQLite finds a journal by the database's name plus "-journal", so the copy's journal has to be
  // named after the copy. The chain stops at the first step that fails, and the folder is removed
  // either way.
  const bool opened = fs::copy_file(path, copy, error) && fs::copy_file(journal, copy + "-journal", error) &&
                      RollBack(copy) && OpenReadOnly(copy);
  // The open copy is read through its descriptor, under the lock it holds;
  // its names go at once.
  fs::remove_all(folder, error);
  return opened;
}

bool CallbookReader::OpenReadOnly(const std::string& path) {
  // Open can come here more than once for one path, so whatever an earlier attempt left is closed
  // first.
  Close();
  // Read-only and without creating: a missing file stays missing.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // The message belongs to the connection and has to be copied before Close. The connection is
    // null only when SQLite could not allocate one.
    failure_ = db_ ? sqlite3_errmsg(db_) : "cannot be opened";
    Close();
    return false;
  }
  // A file locked by another program is waited for, up to 2000 milliseconds, before a read fails.
  sqlite3_busy_timeout(db_, 2000);
  // The read lock is taken on the first lookup and kept until the reader
  // closes: without it every lookup would lock, check and unlock the file
  // and reread its pages, several times the cost of the lookup itself.
  // Changes never wait for it: they rename a new file over this one.
  sqlite3_exec(db_, "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
  int format = kFormatVersion;
  try {
    // This is the first read of the file: one that is no database, or that needs its journal
    // rolled back, fails here and not at the open.
    format = CheckFormat(db_);
    Statement meta(db_, kMetaQuery);
    std::string edition, capabilities;
    // Both rows have to be there; a callbook without them is refused, not given defaults.
    if (!QueryText(meta.get(), "edition", edition) || !QueryText(meta.get(), "capabilities", capabilities)) {
      failure_ = "it has no edition text or capability byte";
      Close();
      return false;
    }
    edition_ = FitTo(edition, kEditionTextLength);
    // The byte comes back as text, such as "15" for the default 0x0F, and is turned into a number
    // again. It is clamped before the cast, so 300 gives 255 and -1 gives 0.
    capabilities_ = static_cast<uint8_t>(std::clamp(NumericValue(capabilities), 0.0, 255.0));
  } catch (const CallbookError& e) {
    failure_ = e.what();
    Close();
    return false;
  }
  // A format 1 file has no source, class text or date columns, and preparing the newer query on it
  // would fail.
  const char* record_query = format == kFirstFormat ? kFirstFormatRecordQuery : kRecordQuery;
  for (auto [stmt, sql] : {std::pair{&record_, record_query}, std::pair{&new_call_, kNewCallQuery},
                           std::pair{&old_call_, kOldCallQuery}, std::pair{&county_, kCountyQuery}}) {
    // Prepared once and reused by the lookups. A callbook that lacks one of the tables fails to
    // open here, not at some later lookup.
    if (sqlite3_prepare_v2(db_, sql, -1, stmt, nullptr) != SQLITE_OK) {
      failure_ = sqlite3_errmsg(db_);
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
    // The caller's record is overwritten only once a row is there; without one it keeps what it
    // held.
    record = CallbookRecord();
    // The query does not return the call, so it is taken from the key, which equals it by the
    // exact match.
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
    // A record from a format 1 file has an empty source and class text here and counts as having
    // dates.
    record.source = ColumnText(record_, 15);
    record.class_text = ColumnText(record_, 16);
    record.dates_known = ColumnInt(record_, 17) != 0;
    found = true;
  }
  // Also done after a failed bind or step, so the next lookup starts from a clean statement.
  sqlite3_reset(record_);
  sqlite3_clear_bindings(record_);
  return found;
}

bool CallbookReader::FindNewCall(const std::string& old_call, std::string& new_call) {
  return QueryText(new_call_, old_call, new_call);
}

bool CallbookReader::FindOldCall(const std::string& new_call, std::string& old_call) {
  // The key and the answer swap places compared with FindNewCall; the index on new_call serves
  // this direction.
  return QueryText(old_call_, new_call, old_call);
}

bool CallbookReader::FindCounty(const std::string& zip, std::string& county) {
  // AddCounty stores ZIP codes in upper case, so a key in lower case finds nothing.
  return QueryText(county_, zip, county);
}

// ---------------------------------------------------------------- writer

void CallbookWriter::Create(const std::string& path) {
  CallbookReplacement replacement(path);
  // Saves building a file for nothing. The deciding test is the one in Commit, since a program
  // that does not take the lock could make the file in between.
  if (replacement.TargetExists()) throw CallbookError(path + " already exists");
  CallbookBulkLoader loader(replacement.path());
  // With nothing added, this leaves empty tables with the default edition and capability byte. The
  // file has to be complete and closed before Commit moves it.
  loader.Finish();
  replacement.Commit(/*only_if_free=*/true);
}

CallbookWriter::CallbookWriter(const std::string& path) : path_(path) {
  // Opened only to learn whether the path is a callbook; the reader closes it again when the
  // constructor ends, before any change starts.
  CallbookReader check;
  if (!check.Open(path)) throw CallbookError(path + ": " + check.failure());
}

// The one way a change is made: the kept parts are copied from the old callbook, then change adds
// what is new. If a step before the commit throws, the loader closes its file first and the
// replacement then deletes it, as locals go in reverse order, and the old callbook stays as it
// was.
template <typename Change>
void CallbookWriter::Rebuild(unsigned kept, const Change& change) {
  // The lock is taken before the old callbook is copied. Otherwise two changes could start from
  // the same state and the later commit would drop the earlier one.
  CallbookReplacement replacement(path_);
  CallbookBulkLoader loader(replacement.path());
  loader.CopyFrom(path_, kept);
  change(loader);
  loader.Finish();
  replacement.Commit();
}

void CallbookWriter::ReplaceRecords(const std::vector<CallbookRecord>& records) {
  // The records are the one part not kept, so the new list starts from an empty table. A call
  // listed twice in it, or one bad record, throws and the whole change is dropped.
  Rebuild(CallbookBulkLoader::kCrossReference | CallbookBulkLoader::kCounties |
              CallbookBulkLoader::kEditionAndCapabilities,
          [&](CallbookBulkLoader& loader) {
            for (const CallbookRecord& r : records) loader.AddRecord(r);
          });
}

void CallbookWriter::ReplaceCrossReference(const std::vector<std::pair<std::string, std::string>>& pairs) {
  // Records, counties and meta values are kept; an empty list therefore clears the cross-reference
  // and nothing else.
  Rebuild(CallbookBulkLoader::kRecords | CallbookBulkLoader::kCounties | CallbookBulkLoader::kEditionAndCapabilities,
          [&](CallbookBulkLoader& loader) {
            for (const auto& [old_call, new_call] : pairs) loader.AddCrossReference(old_call, new_call);
          });
}

void CallbookWriter::ReplaceCounties(const std::vector<std::pair<std::string, std::string>>& counties) {
  // Everything but the counties is kept. ZIP codes are compared after upper-casing, so two that
  // differ only in case count as listed twice.
  Rebuild(CallbookBulkLoader::kRecords | CallbookBulkLoader::kCrossReference |
              CallbookBulkLoader::kEditionAndCapabilities,
          [&](CallbookBulkLoader& loader) {
            for (const auto& [zip, name] : counties) loader.AddCounty(zip, name);
          });
}

// For changes to a single meta value: the old values are copied along, and the change then
// overwrites its own.
constexpr unsigned kEverything = CallbookBulkLoader::kRecords | CallbookBulkLoader::kCrossReference |
                                 CallbookBulkLoader::kCounties | CallbookBulkLoader::kEditionAndCapabilities;

void CallbookWriter::SetEdition(const std::string& text) {
  // Checked before Rebuild, so a text that cannot be stored costs no lock and no copying.
  std::string problem = FieldProblem("edition text", text, kEditionTextLength);
  if (!problem.empty()) throw CallbookError(problem);
  Rebuild(kEverything, [&](CallbookBulkLoader& loader) { loader.SetEdition(text); });
}

void CallbookWriter::SetCapabilities(int value) {
  // The range is tested ahead of the rebuild here too; the loader tests it again for callers that
  // use it directly.
  std::string problem = RangeProblem("capability byte", value, 0, 255);
  if (!problem.empty()) throw CallbookError(problem);
  Rebuild(kEverything, [&](CallbookBulkLoader& loader) { loader.SetCapabilities(value); });
}

// ---------------------------------------------------------------- bulk loader

CallbookBulkLoader::CallbookBulkLoader(const std::string& path) {
  std::error_code error;
  bool exists = std::filesystem::exists(path, error);
  // An empty file is accepted, because CallbookReplacement has already made one under this name.
  // The last test of error is for file_size, which runs after the first test.
  if (error || (exists && std::filesystem::file_size(path, error) != 0) || error)
    throw CallbookError(path + " already exists");
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // The connection may exist even though the open failed; it holds the message, so that is
    // copied before the close.
    std::string message = db_ ? sqlite3_errmsg(db_) : "cannot create";
    sqlite3_close(db_);
    db_ = nullptr;
    throw CallbookError(path + ": " + message);
  }
  try {
    // The file is thrown away when the load fails, so it needs no journal
    // and no syncing while it is filled.
    Execute(db_, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -65536");
    // The load runs inside a transaction, so the inserts are not committed one by one. Finish
    // commits it, and CopyFrom ends it and begins another.
    Execute(db_, "BEGIN");
    Execute(db_, kSchema);
    // A new file has the current format and usable defaults from the start; SetEdition,
    // SetCapabilities and CopyFrom replace the other two values, not the format.
    SetMeta(db_, "format", "", kFormatVersion, false);
    SetMeta(db_, "edition", kDefaultEdition, 0, true);
    SetMeta(db_, "capabilities", "", kDefaultCapabilities, false);
    for (auto [stmt, sql] :
         {std::pair{&record_, kRecordInsert}, std::pair{&record_if_free_, kRecordInsertIfFree},
          std::pair{&xref_, "INSERT INTO xref (old_call, new_call) VALUES (?1, ?2)"},
          std::pair{&county_, "INSERT INTO county (zip, name) VALUES (?1, ?2)"}}) {
      if (sqlite3_prepare_v2(db_, sql, -1, stmt, nullptr) != SQLITE_OK) throw CallbookError(sqlite3_errmsg(db_));
    }
  } catch (const CallbookError& e) {
    // The destructor does not run for a constructor that throws, so the statements and the
    // connection are released here. Statements not yet prepared are null and cost nothing.
    for (sqlite3_stmt* stmt : {record_, record_if_free_, xref_, county_}) sqlite3_finalize(stmt);
    sqlite3_close(db_);
    db_ = nullptr;
    throw CallbookError(path + ": " + e.what());
  }
}

CallbookBulkLoader::~CallbookBulkLoader() {
  // After Finish or a failed CopyFrom these are all null and nothing happens. Otherwise the load
  // was given up: nothing is committed, and with the journal off the file is not to be used.
  for (sqlite3_stmt* stmt : {record_, record_if_free_, xref_, county_}) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

void CallbookBulkLoader::Step(sqlite3_stmt* stmt, const std::string& what) {
  if (!db_) throw CallbookError("the callbook is closed");
  StepInsert(db_, stmt, what);
}

void CallbookBulkLoader::AddRecord(const CallbookRecord& record) {
  // Tested here as well as in Step, because binding comes first and the statements are null once
  // the loader is closed.
  if (!db_) throw CallbookError("the callbook is closed");
  BindRecord(record_, record);
  Step(record_, "call " + record.call);
}

bool CallbookBulkLoader::AddRecordIfFree(const CallbookRecord& record) {
  if (!db_) throw CallbookError("the callbook is closed");
  BindRecord(record_if_free_, record);
  Step(record_if_free_, "call " + record.call);
  // An ignored insert ends without an error but changes no row, so 0 means the call was taken and
  // the earlier record stays. A record that fails its checks still throws.
  return sqlite3_changes(db_) == 1;
}

void CallbookBulkLoader::AddCrossReference(const std::string& old_call, const std::string& new_call) {
  std::string problem = CrossReferenceProblem(old_call, new_call);
  if (!problem.empty()) throw CallbookError(problem);
  if (!db_) throw CallbookError("the callbook is closed");
  // The old call is the key: it can have one new call only, while several old calls may lead to
  // the same new one.
  BindText(xref_, 1, old_call);
  BindText(xref_, 2, new_call);
  Step(xref_, "old call " + old_call);
}

void CallbookBulkLoader::AddCounty(const std::string& given_zip, const std::string& county) {
  // Upper-cased before the check and the insert, so the stored key and the one named in messages
  // are the same.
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
  // This overwrites the row that the constructor or CopyFrom wrote, so it has to come after
  // CopyFrom when both are used.
  SetMeta(db_, "edition", FitTo(text, kEditionTextLength), 0, true);
}

void CallbookBulkLoader::SetCapabilities(int value) {
  std::string problem = RangeProblem("capability byte", value, 0, 255);
  if (!problem.empty()) throw CallbookError(problem);
  if (!db_) throw CallbookError("the callbook is closed");
  SetMeta(db_, "capabilities", "", value, false);
}

void CallbookBulkLoader::CopyFrom(const std::string& path, unsigned parts,
                                  const std::vector<std::string>& except_sources) {
  // parts is a set of Part bits, and except_sources leaves out records only. The rows are added
  // with plain inserts, so a key the new file already holds makes the copy fail.
  if (!db_) throw CallbookError("the callbook is closed");
  // A database is attached outside a transaction only.
  try {
    Execute(db_, "COMMIT");
    {
      // The path is bound, not pasted into the SQL, so a quote in a file name does no harm.
      Statement attach(db_, "ATTACH DATABASE ?1 AS source");
      BindText(attach.get(), 1, path);
      if (sqlite3_step(attach.get()) != SQLITE_DONE) throw CallbookError(sqlite3_errmsg(db_));
    }
    Execute(db_, "BEGIN");
    const int format = CheckFormat(db_, "source");
    if (parts & kRecords) {
      // Records of the first format came from the FCC's dump or a CSV file;
      // the edition text that the dump's import sets tells which.
      const std::string columns =
          format == kFirstFormat
              ? "call, " KVELDOR_RECORD_COLUMNS_1 ", CASE WHEN (SELECT value FROM source.meta WHERE key = "
                "'edition') LIKE ' ULS %' THEN 'uls' ELSE 'local' END AS source, '', 1"
              : "call, " KVELDOR_RECORD_COLUMNS_1 ", source, class_text, dates_known";
      // The inner select gives the computed source a name that the outer WHERE can filter on. With
      // two sources to leave out, the end reads WHERE source NOT IN (?1, ?2).
      std::string sql = "INSERT INTO main.licence SELECT * FROM (SELECT " + columns + " FROM source.licence)";
      for (size_t i = 0; i < except_sources.size(); ++i)
        sql += (i == 0 ? " WHERE source NOT IN (?" : ", ?") + std::to_string(i + 1);
      if (!except_sources.empty()) sql += ")";
      Statement copy(db_, sql.c_str());
      for (size_t i = 0; i < except_sources.size(); ++i) BindText(copy.get(), static_cast<int>(i + 1), except_sources[i]);
      if (sqlite3_step(copy.get()) != SQLITE_DONE) throw CallbookError(sqlite3_errmsg(db_));
    }
    // Cross-references and counties are copied column by position, whichever format the source
    // file has.
    if (parts & kCrossReference) Execute(db_, "INSERT INTO main.xref SELECT * FROM source.xref");
    if (parts & kCounties) Execute(db_, "INSERT INTO main.county SELECT * FROM source.county");
    if (parts & kEditionAndCapabilities)
      Execute(db_,
              "INSERT OR REPLACE INTO main.meta SELECT key, value FROM source.meta "
              "WHERE key IN ('edition', 'capabilities')");
    // DETACH fails inside a transaction, so the copied rows are committed first. The new BEGIN
    // gives the adds that follow, and the COMMIT in Finish, a transaction again.
    Execute(db_, "COMMIT");
    Execute(db_, "DETACH DATABASE source");
    Execute(db_, "BEGIN");
  } catch (const CallbookError& e) {
    // Both results are ignored: depending on where the copy failed, there may be no transaction
    // open or no database attached.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "DETACH DATABASE source", nullptr, nullptr, nullptr);
    // Without a journal the new file cannot be trusted after a failed copy.
    for (sqlite3_stmt** stmt : {&record_, &record_if_free_, &xref_, &county_}) {
      sqlite3_finalize(*stmt);
      *stmt = nullptr;
    }
    sqlite3_close(db_);
    // With db_ null, later calls on this loader throw "the callbook is closed" instead of going on
    // with half a copy.
    db_ = nullptr;
    throw CallbookError(path + ": " + e.what());
  }
}

int64_t CallbookBulkLoader::CountRows(Part part) {
  if (!db_) throw CallbookError("the callbook is closed");
  // Takes a single part. A combination of bits, or the edition and capabilities, matches no table
  // and throws. Rows added but not yet committed are counted, since the same connection asks.
  const char* sql = part == kRecords          ? "SELECT count(*) FROM licence"
                    : part == kCrossReference ? "SELECT count(*) FROM xref"
                    : part == kCounties       ? "SELECT count(*) FROM county"
                                              : nullptr;
  if (!sql) throw CallbookError("no such table");
  Statement count(db_, sql);
  if (sqlite3_step(count.get()) != SQLITE_ROW) throw CallbookError(sqlite3_errmsg(db_));
  return sqlite3_column_int64(count.get(), 0);
}

int64_t CallbookBulkLoader::CountRecordsFrom(const std::string& source) {
  if (!db_) throw CallbookError("the callbook is closed");
  // The match is exact, so source has to be one of the stored words, such as "uls".
  Statement count(db_, "SELECT count(*) FROM licence WHERE source = ?1");
  BindText(count.get(), 1, source);
  if (sqlite3_step(count.get()) != SQLITE_ROW) throw CallbookError(sqlite3_errmsg(db_));
  return sqlite3_column_int64(count.get(), 0);
}

int64_t CallbookBulkLoader::RecordsWithoutCounty() {
  if (!db_) throw CallbookError("the callbook is closed");
  // Records with an empty ZIP code count too, as do six-character ones, since AddCounty accepts
  // neither. The county's zip column is NOT NULL, which NOT IN relies on: one NULL there would
  // make the count 0.
  Statement count(db_, "SELECT count(*) FROM licence WHERE zip NOT IN (SELECT zip FROM county)");
  if (sqlite3_step(count.get()) != SQLITE_ROW) throw CallbookError(sqlite3_errmsg(db_));
  return sqlite3_column_int64(count.get(), 0);
}

void CallbookBulkLoader::Finish() {
  if (!db_) throw CallbookError("the callbook is closed");
  // The order is fixed: commit the rows, finalize the statements, then close, which SQLite refuses
  // while a statement is left.
  Execute(db_, "COMMIT");
  for (sqlite3_stmt** stmt : {&record_, &record_if_free_, &xref_, &county_}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  int rc = sqlite3_close(db_);
  db_ = nullptr;
  // The caller puts the file in place next, so a connection that is still open is an error and not
  // ignored as it is in the destructor.
  if (rc != SQLITE_OK) throw CallbookError("the callbook did not close");
}

}  // namespace kveldor
