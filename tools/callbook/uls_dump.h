// The FCC's weekly amateur licence dump (l_amat) turned into callbook
// records. Three of its pipe-delimited files are read, each row a record
// without a header, lines ended by LF or CR LF, dates mm/dd/yyyy; field
// positions below count from 1:
//   HD.dat  licence header: 2 unique system identifier, 5 call sign,
//           6 licence status (A active), 8 grant date, 9 expiry date
//   EN.dat  entity: 2 identifier, 8 entity name, 9 first name, 10 middle
//           initial, 11 last name, 12 suffix, 16 street, 17 city, 18 state,
//           19 ZIP code (nine digits, or five), 20 PO box
//   AM.dat  amateur data: 2 identifier, 6 operator class (E A G P T N,
//           blank for clubs), 16 previous call sign
// The files are joined on the identifier, never on the call sign: a call
// can have several identifiers over time, and only the active one counts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "samdriver/callbook_error.h"
#include "samdriver/callbook_record.h"
#include "tools/callbook/progress.h"

namespace kveldor::callbook_tool {

// A row that could not be used: where it is and why.
struct BadRow {
  std::string file;
  int64_t line = 0;
  std::string reason;
};

// Bad rows of an import: all are counted, the first few per file kept for
// the report.
class ImportProblems {
 public:
  static constexpr int kShownPerFile = 20;
  void Add(const std::string& file, int64_t line, const std::string& reason);
  int64_t count() const { return count_; }
  int64_t CountIn(const std::string& file) const;
  const std::vector<BadRow>& shown() const { return shown_; }

 private:
  std::vector<BadRow> shown_;
  std::vector<std::pair<std::string, int64_t>> per_file_;
  int64_t count_ = 0;
};

// What the join did beyond the records it produced.
struct UlsStats {
  int64_t active_licences = 0;     // rows of HD.dat with status A
  int64_t without_entity = 0;      // active licences without an EN row: left out
  int64_t replaced_by_newer = 0;   // active licences whose call a newer active licence holds
  int64_t reissued_old_calls = 0;  // previous calls held by an active licence now: no cross-reference
  int64_t shared_old_calls = 0;    // previous calls named by more than one licence: the newest kept
};

struct UlsCallbook {
  std::vector<CallbookRecord> records;                    // sorted by call (empty when passed on one by one)
  int64_t record_count = 0;                               // records made
  std::vector<std::pair<std::string, std::string>> xref;  // old call, new call; sorted by old call
  int newest_grant = 0;  // the latest grant date as yyyymmdd; 0 when no grant date was given
  UlsStats stats;
};

// The dump's date form mm/dd/yyyy as year and day of the year.
bool ParseUlsDate(std::string_view text, int& year, int& day_of_year);

// Joins the three files; feed every HD row first, then EN and AM rows.
class UlsJoin {
 public:
  UlsJoin();
  ~UlsJoin();
  UlsJoin(const UlsJoin&) = delete;
  UlsJoin& operator=(const UlsJoin&) = delete;

  // Each takes one line without its line end; a row that cannot be used is
  // added to problems with file and line, and otherwise ignored.
  void AddHeaderRow(std::string_view line, const std::string& file, int64_t number, ImportProblems& problems);
  void AddEntityRow(std::string_view line, const std::string& file, int64_t number, ImportProblems& problems);
  void AddAmateurRow(std::string_view line, const std::string& file, int64_t number, ImportProblems& problems);

  // Whether any active licence has an EN row, so that Finish makes a record.
  bool HasRecords() const;

  // The records in call order, with the cross-reference and what the join did.
  UlsCallbook Finish();
  // The same, but each record is passed to each in call order instead of
  // being kept, so that memory need not hold them all.
  UlsCallbook Finish(const std::function<void(const CallbookRecord&)>& each);

 private:
  struct Licences;
  std::unique_ptr<Licences> licences_;
};

// Calls fn(line, number) for every line of the file at path (LF or CR LF
// removed, numbers from 1; a last line without a line end counts), showing
// progress by bytes; returns the number of lines. Progress must have been
// started. Throws CallbookError when the file cannot be read.
int64_t ForEachLine(const std::string& path, Progress& progress,
                    const std::function<void(std::string_view line, int64_t number)>& fn);

// Finds NAME in dir, matching the letter case as written first, then any.
std::string DumpFile(const std::string& dir, const std::string& name);

// Reads HD.dat, EN.dat and AM.dat from dir into join, with progress.
void ReadUlsFiles(const std::string& dir, UlsJoin& join, Progress& progress, ImportProblems& problems);

// Reads HD.dat, EN.dat and AM.dat from dir with progress, and joins them.
UlsCallbook ReadUlsDump(const std::string& dir, Progress& progress, ImportProblems& problems);

}  // namespace kveldor::callbook_tool
