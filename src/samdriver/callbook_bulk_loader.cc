/*
 * Builds a new callbook database inside an open transaction: the constructor creates the tables,
 * default meta rows and prepared inserts, the adding, setting and copying calls fill it, and
 * Finish commits and closes. Values are checked before they are bound, and failures surface as
 * CallbookError. CopyFrom has to commit and begin again around its attach, so rows added before it
 * are committed early. After Finish or a failed copy the connection is gone, and later calls
 * throw.
 */
#include "samdriver/callbook_bulk_loader.h"

#include <sqlite3.h>

#include <filesystem>

#include "common/text.h"
#include "samdriver/callbook_schema.h"

namespace kveldor {

namespace {

using namespace callbook_schema;

// The verb must be a string literal, as it is joined to the rest at compile time. The 19
// parameters are the call, the 15 columns of KVELDOR_RECORD_COLUMNS_1 and the three named last, in
// the order AddRecordWith binds them.
#define KVELDOR_RECORD_INSERT(verb)                     \
  verb " INTO licence (call, " KVELDOR_RECORD_COLUMNS_1 \
       ", source, class_text, dates_known) "            \
       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)"
constexpr const char* kRecordInsert = KVELDOR_RECORD_INSERT("INSERT");
constexpr const char* kRecordInsertIfFree = KVELDOR_RECORD_INSERT("INSERT OR IGNORE");
#undef KVELDOR_RECORD_INSERT

// Steps an insert; a key already there is reported as listed twice.
void StepInsert(SqliteStatement& stmt, sqlite3* db, const std::string& what) {
  // The reset comes before the result is judged, so a throw still leaves the statement ready for
  // the next row.
  const int rc = stmt.Step();
  stmt.Reset();
  if (rc == SQLITE_CONSTRAINT) throw CallbookError(what + " is listed twice");
  if (rc != SQLITE_DONE) throw CallbookError(sqlite3_errmsg(db));
}

}  // namespace

CallbookBulkLoader::CallbookBulkLoader(const std::string& path) {
  std::error_code error;
  bool exists = std::filesystem::exists(path, error);
  // An empty file passes because SQLite treats zero bytes as a new database. file_size sets error
  // anew, so it is tested again afterwards.
  if (error || (exists && std::filesystem::file_size(path, error) != 0) || error)
    throw CallbookError(path + " already exists");
  try {
    db_ = SqliteDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "cannot create");
    // The file is thrown away when the load fails, so it needs no journal
    // and no syncing while it is filled.
    db_.Execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -65536");
    db_.Execute("BEGIN");
    db_.Execute(kTables);
    const std::string edition = kDefaultEdition;
    // CallbookReader refuses a file without edition and capabilities rows, so defaults go in at
    // once for imports that set neither.
    SetMeta("format", nullptr, kFormatVersion);
    SetMeta("edition", &edition, 0);
    SetMeta("capabilities", nullptr, kDefaultCapabilities);
    record_ = SqliteStatement(db_.get(), kRecordInsert);
    record_if_free_ = SqliteStatement(db_.get(), kRecordInsertIfFree);
    xref_ = SqliteStatement(db_.get(), "INSERT INTO xref (old_call, new_call) VALUES (?1, ?2)");
    county_ = SqliteStatement(db_.get(), "INSERT INTO county (zip, name) VALUES (?1, ?2)");
  } catch (const CallbookError& e) {
    Close();
    throw CallbookError(path + ": " + e.what());
  }
}

sqlite3* CallbookBulkLoader::Db() const {
  if (!db_) throw CallbookError("the callbook is closed");
  return db_.get();
}

void CallbookBulkLoader::CloseStatements() {
  record_ = SqliteStatement();
  record_if_free_ = SqliteStatement();
  xref_ = SqliteStatement();
  county_ = SqliteStatement();
}

void CallbookBulkLoader::Close() {
  // Statements go first: SQLite keeps a connection alive while prepared statements on it remain.
  CloseStatements();
  db_ = SqliteDatabase();
}

// A text when text is given, else the number.
void CallbookBulkLoader::SetMeta(const char* key, const std::string* text, int number) {
  // Replacing lets SetEdition and SetCapabilities overwrite the constructor's default rows.
  SqliteStatement stmt(Db(), "INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
  stmt.Bind(1, key);
  if (text) stmt.Bind(2, *text);
  else stmt.Bind(2, number);
  stmt.Run();
}

// Checks a record and inserts it with one of the record inserts.
void CallbookBulkLoader::AddRecordWith(SqliteStatement& insert, const CallbookRecord& r) {
  sqlite3* db = Db();
  std::string problem = RecordProblem(r);
  if (!problem.empty()) throw CallbookError("call " + r.call + ": " + problem);
  const std::string* texts[] = {&r.call,   &r.licence_class, &r.last_name, &r.first_name, &r.middle_initial,
                                &r.street, &r.city,          &r.state,     &r.zip};
  // The index runs on through both loops: the nine texts take parameters 1 to 9 and the seven
  // numbers 10 to 16, which leaves 17 to 19 for the fixed binds below. A new column shifts all
  // that follow.
  int index = 1;
  for (const std::string* text : texts) insert.Bind(index++, *text);
  for (int number : {r.birth_year, r.birth_day, r.expiry_day, r.expiry_year, r.first_day, r.first_year, r.edit_mark})
    insert.Bind(index++, number);
  insert.Bind(17, r.source);
  insert.Bind(18, r.class_text);
  insert.Bind(19, r.dates_known ? 1 : 0);
  StepInsert(insert, db, "call " + r.call);
}

void CallbookBulkLoader::AddRecord(const CallbookRecord& record) { AddRecordWith(record_, record); }

bool CallbookBulkLoader::AddRecordIfFree(const CallbookRecord& record) {
  AddRecordWith(record_if_free_, record);
  // An ignored insert ends normally, so StepInsert does not throw for a held call; the change
  // count tells the cases apart, 1 for a new row and 0 for an ignored one.
  return sqlite3_changes(Db()) == 1;
}

void CallbookBulkLoader::AddCrossReference(const std::string& old_call, const std::string& new_call) {
  std::string problem = CrossReferenceProblem(old_call, new_call);
  if (!problem.empty()) throw CallbookError(problem);
  sqlite3* db = Db();
  xref_.Bind(1, old_call);
  xref_.Bind(2, new_call);
  StepInsert(xref_, db, "old call " + old_call);
}

void CallbookBulkLoader::AddCounty(const std::string& given_zip, const std::string& county) {
  // Upper-casing comes before the check, so the text checked, stored and named in errors is the
  // same.
  std::string zip = UpperCase(given_zip);
  std::string problem = CountyProblem(zip, county);
  if (!problem.empty()) throw CallbookError("ZIP code " + zip + ": " + problem);
  sqlite3* db = Db();
  county_.Bind(1, zip);
  county_.Bind(2, county);
  StepInsert(county_, db, "ZIP code " + zip);
}

void CallbookBulkLoader::SetEdition(const std::string& text) {
  std::string problem = EditionProblem(text);
  if (!problem.empty()) throw CallbookError(problem);
  const std::string fitted = FitTo(text, kEditionTextLength);
  SetMeta("edition", &fitted, 0);
}

void CallbookBulkLoader::SetCapabilities(int value) {
  std::string problem = CapabilityProblem(value);
  if (!problem.empty()) throw CallbookError(problem);
  SetMeta("capabilities", nullptr, value);
}

void CallbookBulkLoader::CopyFrom(const std::string& path, unsigned parts,
                                  const std::vector<std::string>& except_sources) {
  sqlite3* db = Db();
  // A database is attached outside a transaction only.
  try {
    db_.Execute("COMMIT");
    {
      // Binding the path spares quoting it inside the SQL text.
      SqliteStatement attach(db, "ATTACH DATABASE ?1 AS source");
      attach.Bind(1, path);
      attach.Run();
    }
    db_.Execute("BEGIN");
    const int format = CheckFormat(db, "source");
    if (parts & kRecords) {
      // Records of the first format came from the FCC's dump or a CSV file;
      // the edition text that the dump's import sets tells which.
      const std::string columns = format == kFirstFormat
                                      ? "call, " KVELDOR_RECORD_COLUMNS_1
                                        ", CASE WHEN (SELECT value FROM source.meta WHERE key = "
                                        "'edition') LIKE ' ULS %' THEN 'uls' ELSE 'local' END AS source, '', 1"
                                      : "call, " KVELDOR_RECORD_COLUMNS_1 ", source, class_text, dates_known";
      // The inner SELECT gives the computed source of first-format records a column name, so the
      // same WHERE serves both formats. The insert names no columns, so their order must match
      // that of main.licence.
      std::string sql = "INSERT INTO main.licence SELECT * FROM (SELECT " + columns + " FROM source.licence)";
      // Two sources give " WHERE source NOT IN (?1, ?2", closed by the line after the loop; an
      // empty list adds no condition and copies all records.
      for (size_t i = 0; i < except_sources.size(); ++i)
        sql += (i == 0 ? " WHERE source NOT IN (?" : ", ?") + std::to_string(i + 1);
      if (!except_sources.empty()) sql += ")";
      SqliteStatement copy(db, sql.c_str());
      for (size_t i = 0; i < except_sources.size(); ++i) copy.Bind(static_cast<int>(i + 1), except_sources[i]);
      copy.Run();
    }
    if (parts & kCrossReference) db_.Execute("INSERT INTO main.xref SELECT * FROM source.xref");
    if (parts & kCounties) db_.Execute("INSERT INTO main.county SELECT * FROM source.county");
    if (parts & kEditionAndCapabilities)
      db_.Execute(
          "INSERT OR REPLACE INTO main.meta SELECT key, value FROM source.meta "
          "WHERE key IN ('edition', 'capabilities')");
    // SQLite cannot detach a database inside a transaction, so the copy is committed first. The
    // BEGIN after it restores the open transaction that Finish will commit.
    db_.Execute("COMMIT");
    db_.Execute("DETACH DATABASE source");
    db_.Execute("BEGIN");
  } catch (const CallbookError& e) {
    // How much there is to undo depends on the step that failed: a failed ATTACH leaves neither a
    // transaction nor an attached source.
    db_.ExecuteQuietly("ROLLBACK");
    db_.ExecuteQuietly("DETACH DATABASE source");
    // Without a journal the new file cannot be trusted after a failed copy.
    Close();
    throw CallbookError(path + ": " + e.what());
  }
}

int64_t CallbookBulkLoader::Count(const char* sql, const std::string* key) {
  SqliteStatement count(Db(), sql);
  if (key) count.Bind(1, *key);
  if (count.Step() != SQLITE_ROW) throw CallbookError(db_.Message());
  return count.ColumnInt64(0);
}

int64_t CallbookBulkLoader::CountRows(Part part) {
  // Called for its check alone, so a closed file is reported before a wrong part.
  Db();
  // Part values are flags for CopyFrom, but here exactly one table must be named; a combination or
  // kEditionAndCapabilities ends in the throw below.
  const char* sql = part == kRecords          ? "SELECT count(*) FROM licence"
                    : part == kCrossReference ? "SELECT count(*) FROM xref"
                    : part == kCounties       ? "SELECT count(*) FROM county"
                                              : nullptr;
  if (!sql) throw CallbookError("no such table");
  return Count(sql);
}

int64_t CallbookBulkLoader::CountRecordsFrom(const std::string& source) {
  return Count("SELECT count(*) FROM licence WHERE source = ?1", &source);
}

int64_t CallbookBulkLoader::RecordsWithoutCounty() {
  // ZIP codes are compared as whole texts, and with an empty county table every licence record
  // counts.
  return Count("SELECT count(*) FROM licence WHERE zip NOT IN (SELECT zip FROM county)");
}

void CallbookBulkLoader::Finish() {
  // Makes a second Finish, or one after a failed copy, throw instead of committing on a closed
  // connection.
  Db();
  db_.Execute("COMMIT");
  CloseStatements();
  // A failed close is thrown too, so a normal return means both the commit and the close went
  // through.
  if (!db_.Close()) throw CallbookError("the callbook did not close");
}

}  // namespace kveldor
