#include "samdriver/callbook_reader.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "common/text.h"
#include "samdriver/callbook_schema.h"

namespace kveldor {

namespace {

using namespace callbook_schema;

constexpr const char* kRecordQuery =
    "SELECT " KVELDOR_RECORD_COLUMNS_1 ", source, class_text, dates_known FROM licence WHERE call = ?1";
// Format 1 held no source, class text or date flag.
constexpr const char* kFirstFormatRecordQuery =
    "SELECT " KVELDOR_RECORD_COLUMNS_1 ", '', '', 1 FROM licence WHERE call = ?1";
constexpr const char* kNewCallQuery = "SELECT new_call FROM xref WHERE old_call = ?1";
constexpr const char* kOldCallQuery = "SELECT old_call FROM xref WHERE new_call = ?1 ORDER BY old_call LIMIT 1";
constexpr const char* kCountyQuery = "SELECT name FROM county WHERE zip = ?1";
constexpr const char* kMetaQuery = "SELECT value FROM meta WHERE key = ?1";

// Runs a prepared single-key query: the row's first column text when a row
// is there.
std::optional<std::string> QueryText(SqliteStatement& stmt, const std::string& key) {
  if (!stmt) return std::nullopt;
  std::optional<std::string> value;
  if (stmt.TryBind(1, key) && stmt.Step() == SQLITE_ROW) value = stmt.ColumnText(0);
  stmt.Reset();
  return value;
}

// Opens a callbook file for writing and reads from it, which rolls back the
// journal of a change cut short.
bool RollBack(const std::string& path) {
  try {
    SqliteDatabase db(path, SQLITE_OPEN_READWRITE, "cannot be opened");
    db.Execute("SELECT count(*) FROM sqlite_master");
    return true;
  } catch (const CallbookError&) {
    return false;
  }
}

}  // namespace

void CallbookReader::Close() {
  record_ = SqliteStatement();
  new_call_ = SqliteStatement();
  old_call_ = SqliteStatement();
  county_ = SqliteStatement();
  db_ = SqliteDatabase();
}

bool CallbookReader::Open(const std::string& path) {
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
  if (!std::filesystem::exists(path, error) || std::filesystem::file_size(journal, error) == 0 || error) return false;
  if (RollBack(path) && OpenReadOnly(path)) return true;
  // Without write access, the callbook as it was comes from a copy of the
  // file and its journal rolled back in a scratch folder.
  if (OpenRolledBackCopy(path, journal)) {
    notice_ = "the callbook " + path + " has the journal " + journal +
              " of a change that was cut short and is read from a rolled-back copy; a lookup with kveldor-callbook "
              "by a user who may write the file and its folder repairs it";
    return true;
  }
  failure_ = "a change that was cut short left its journal " + journal +
             ", and rolling it back needs write access to the file and its folder";
  return false;
}

bool CallbookReader::OpenRolledBackCopy(const std::string& path, const std::string& journal) {
  namespace fs = std::filesystem;
  const char* scratch = std::getenv("TMPDIR");
  std::string folder = std::string(scratch && *scratch ? scratch : "/tmp") + "/kveldor-callbook-XXXXXX";
  if (!mkdtemp(folder.data())) return false;
  const std::string copy = folder + "/callbook.db";
  std::error_code error;
  const bool opened = fs::copy_file(path, copy, error) && fs::copy_file(journal, copy + "-journal", error) &&
                      RollBack(copy) && OpenReadOnly(copy);
  // The open copy is read through its descriptor, under the lock it holds;
  // its names go at once.
  fs::remove_all(folder, error);
  return opened;
}

bool CallbookReader::OpenReadOnly(const std::string& path) {
  Close();
  try {
    // Read-only and without creating: a missing file stays missing.
    db_ = SqliteDatabase(path, SQLITE_OPEN_READONLY, "cannot be opened");
    sqlite3_busy_timeout(db_.get(), 2000);
    // The read lock is taken on the first lookup and kept until the reader
    // closes: without it every lookup would lock, check and unlock the file
    // and reread its pages, several times the cost of the lookup itself.
    // Changes never wait for it: they rename a new file over this one.
    db_.ExecuteQuietly("PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -16384");
    const int format = CheckFormat(db_.get());
    {
      SqliteStatement meta(db_.get(), kMetaQuery);
      const std::optional<std::string> edition = QueryText(meta, "edition");
      const std::optional<std::string> capabilities = edition ? QueryText(meta, "capabilities") : std::nullopt;
      if (!capabilities) throw CallbookError("it has no edition text or capability byte");
      edition_ = FitTo(*edition, kEditionTextLength);
      capabilities_ = static_cast<uint8_t>(std::clamp(NumericValue(*capabilities), 0.0, 255.0));
    }
    record_ = SqliteStatement(db_.get(), format == kFirstFormat ? kFirstFormatRecordQuery : kRecordQuery);
    new_call_ = SqliteStatement(db_.get(), kNewCallQuery);
    old_call_ = SqliteStatement(db_.get(), kOldCallQuery);
    county_ = SqliteStatement(db_.get(), kCountyQuery);
  } catch (const CallbookError& e) {
    failure_ = e.what();
    Close();
    return false;
  }
  return true;
}

std::optional<CallbookRecord> CallbookReader::FindRecord(const std::string& call) {
  if (!record_) return std::nullopt;
  std::optional<CallbookRecord> found;
  if (record_.TryBind(1, call) && record_.Step() == SQLITE_ROW) {
    CallbookRecord& record = found.emplace();
    record.call = call;
    std::string* texts[] = {&record.licence_class, &record.last_name, &record.first_name, &record.middle_initial,
                            &record.street,        &record.city,      &record.state,      &record.zip};
    int column = 0;
    for (std::string* text : texts) *text = record_.ColumnText(column++);
    int* numbers[] = {&record.birth_year, &record.birth_day,  &record.expiry_day, &record.expiry_year,
                      &record.first_day,  &record.first_year, &record.edit_mark};
    for (int* number : numbers) *number = record_.ColumnInt(column++);
    record.source = record_.ColumnText(15);
    record.class_text = record_.ColumnText(16);
    record.dates_known = record_.ColumnInt(17) != 0;
  }
  record_.Reset();
  return found;
}

std::optional<std::string> CallbookReader::FindNewCall(const std::string& old_call) {
  return QueryText(new_call_, old_call);
}

std::optional<std::string> CallbookReader::FindOldCall(const std::string& new_call) {
  return QueryText(old_call_, new_call);
}

std::optional<std::string> CallbookReader::FindCounty(const std::string& zip) { return QueryText(county_, zip); }

}  // namespace kveldor
