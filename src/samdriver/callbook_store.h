// The callbook database behind the resident driver: an SQLite file holding
// the licence records, the old/new call cross-reference, the ZIP-to-county
// table, the edition text and the capability byte. CallbookReader is what the
// driver uses (read-only); CallbookWriter is what the callbook tool and the
// tests use to change one, CallbookBulkLoader what the imports use to fill one.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kveldor {

// Sources of records: the FCC's licence dump, ISED's amateur list, the
// sysop's own CSV file. The imports replace the records of their own source.
inline constexpr const char* kSourceUls = "uls";
inline constexpr const char* kSourceIsed = "ised";
inline constexpr const char* kSourceLocal = "local";

// One licence record as the database holds it. Dates are a day of the year
// (0 = none) with the year as the record stores it: the birth year's last two
// digits, the expiry year's last two digits (93-99 are 19xx, 0-92 are 20xx)
// and the first-licensed year less 1900.
struct CallbookRecord {
  std::string call;            // 1 to 6 letters and digits, upper case
  std::string licence_class;   // one letter, or empty
  std::string last_name;       // up to 20 characters
  std::string first_name;      // up to 11
  std::string middle_initial;  // one character, or empty
  std::string street;          // up to 35
  std::string city;            // up to 20
  std::string state;           // up to 2
  std::string zip;             // up to 5
  int birth_year = 0;          // 0 to 99
  int birth_day = 0;           // 0 to 366
  int expiry_day = 0;
  int expiry_year = 0;         // 0 to 99
  int first_day = 0;
  int first_year = 0;          // 0 to 99
  int edit_mark = 0;           // 0 to 255: 1 edited at this BBS, 3 added at this BBS
  // Where the record came from (kSourceUls, kSourceIsed, kSourceLocal).
  std::string source = kSourceLocal;
  // Shown as the class instead of the class letter's word (the letter is
  // then empty): the qualifications of a Canadian record. Up to 63 bytes.
  std::string class_text;
  // False for a record that carries no dates at all (ISED's list has none):
  // the driver answers its birth year as 00h bytes, so no date is shown for
  // it whatever the capability byte says, and its ZIP code (a Canadian postal
  // code) may then have 6 characters, the sixth in the byte before them.
  bool dates_known = true;
};

inline constexpr size_t kEditionTextLength = 11;
inline constexpr size_t kMaxCountyLength = 40;
inline constexpr size_t kMaxClassTextLength = 63;

// Whether a call can be stored: 1 to 6 characters A-Z and 0-9.
bool IsStorableCall(const std::string& call);
// Empty when the record fits the driver's record layout, else what is wrong.
std::string RecordProblem(const CallbookRecord& record);

class CallbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Read-only access with prepared statements; Open answers whether the file
// is a callbook that opens, and failure() says why not. Nothing is written,
// with one exception: a callbook that a change cut short left with its
// journal (a hot journal, which a read-only open refuses) is rolled back to
// what it was before that change, where the file and its folder allow it.
// Where they do not, a copy of the file and its journal is rolled back in
// $TMPDIR (else /tmp) and read instead, and notice() says so.
class CallbookReader {
 public:
  CallbookReader();
  ~CallbookReader();
  CallbookReader(const CallbookReader&) = delete;
  CallbookReader& operator=(const CallbookReader&) = delete;

  bool Open(const std::string& path);
  bool is_open() const { return db_ != nullptr; }
  // Why the last Open failed: a text for the sysop.
  const std::string& failure() const { return failure_; }
  // What the sysop should know about a callbook that opened (empty: nothing).
  const std::string& notice() const { return notice_; }

  const std::string& edition() const { return edition_; }
  uint8_t capabilities() const { return capabilities_; }
  // Each lookup is an exact match on the upper-case key; false when the key
  // is not held (or the database fails to answer).
  bool FindRecord(const std::string& call, CallbookRecord& record);
  bool FindNewCall(const std::string& old_call, std::string& new_call);
  bool FindOldCall(const std::string& new_call, std::string& old_call);
  bool FindCounty(const std::string& zip, std::string& county);

 private:
  void Close();
  bool OpenReadOnly(const std::string& path);
  bool OpenRolledBackCopy(const std::string& path, const std::string& journal);
  sqlite3* db_ = nullptr;
  std::string failure_, notice_;
  sqlite3_stmt* record_ = nullptr;
  sqlite3_stmt* new_call_ = nullptr;
  sqlite3_stmt* old_call_ = nullptr;
  sqlite3_stmt* county_ = nullptr;
  std::string edition_;
  uint8_t capabilities_ = 0;
};

// Makes and changes a callbook file. Each change builds the whole new
// callbook beside the file and renames it over the old one
// (CallbookReplacement), so a failure or a kill at any point leaves the old
// callbook or the new one, and a server reading the old one is never waited
// for. Failures throw CallbookError with a text for the sysop.
class CallbookWriter {
 public:
  // Creates a new, empty callbook (edition " local     ", capabilities 0Fh);
  // refuses to overwrite an existing file.
  static void Create(const std::string& path);

  explicit CallbookWriter(const std::string& path);  // an existing callbook

  void ReplaceRecords(const std::vector<CallbookRecord>& records);
  // Pairs of old call, new call.
  void ReplaceCrossReference(const std::vector<std::pair<std::string, std::string>>& pairs);
  // Pairs of ZIP code, county name.
  void ReplaceCounties(const std::vector<std::pair<std::string, std::string>>& counties);
  void SetEdition(const std::string& text);  // up to 11 characters, filled out with blanks
  void SetCapabilities(int value);           // 0 to 255

 private:
  // A new callbook with the parts named in kept copied from the old one,
  // then filled by change.
  template <typename Change>
  void Rebuild(unsigned kept, const Change& change);
  std::string path_;
};

// Fills a new callbook file in one pass, for imports of whole data sets. The
// file is written without a journal, so it is whole only once Finish has
// returned: build it under a name of its own and rename it into place (an
// unfinished file is only fit for removal). Failures throw CallbookError.
class CallbookBulkLoader {
 public:
  // Creates the callbook at path, which must be absent or an empty file.
  explicit CallbookBulkLoader(const std::string& path);
  ~CallbookBulkLoader();
  CallbookBulkLoader(const CallbookBulkLoader&) = delete;
  CallbookBulkLoader& operator=(const CallbookBulkLoader&) = delete;

  // Each key once; adding in key order is the fast way.
  void AddRecord(const CallbookRecord& record);
  // The same, but false (and nothing added) when the call is held already.
  bool AddRecordIfFree(const CallbookRecord& record);
  void AddCrossReference(const std::string& old_call, const std::string& new_call);
  void AddCounty(const std::string& zip, const std::string& county);
  void SetEdition(const std::string& text);
  void SetCapabilities(int value);

  // Parts of an existing callbook that an import keeps. Copy before adding
  // anything to the same parts.
  enum Part : unsigned {
    kRecords = 1,           // the licence records
    kCrossReference = 2,    // old call / new call pairs
    kCounties = 4,          // the ZIP-to-county table
    kEditionAndCapabilities = 8,
  };
  // A callbook of the first file format (before records had a source) is
  // read too: its records count as FCC records when its edition text names
  // the ULS, else as local ones. Records of the sources in except_sources
  // are left out of the copy.
  void CopyFrom(const std::string& path, unsigned parts, const std::vector<std::string>& except_sources = {});

  // Rows the file holds in one part (kRecords, kCrossReference or kCounties).
  int64_t CountRows(Part part);
  // Licence records of one source.
  int64_t CountRecordsFrom(const std::string& source);
  // Licence records whose ZIP code has no county.
  int64_t RecordsWithoutCounty();
  // Commits and closes the file.
  void Finish();

 private:
  void Step(sqlite3_stmt* stmt, const std::string& what);
  sqlite3* db_ = nullptr;
  sqlite3_stmt* record_ = nullptr;
  sqlite3_stmt* record_if_free_ = nullptr;
  sqlite3_stmt* xref_ = nullptr;
  sqlite3_stmt* county_ = nullptr;
};

}  // namespace kveldor
