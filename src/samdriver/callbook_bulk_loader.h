// Fills a new callbook file in one pass, for imports of whole data sets and
// for the writer's rebuilds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "samdriver/callbook_record.h"
#include "samdriver/sqlite_handle.h"

namespace kveldor {

// The file is written without a journal, so it is whole only once Finish
// has returned: build it under a name of its own and rename it into place
// (an unfinished file is only fit for removal). Failures throw CallbookError.
class CallbookBulkLoader {
 public:
  // Creates the callbook at path, which must be absent or an empty file.
  explicit CallbookBulkLoader(const std::string& path);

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
    kRecords = 1,         // the licence records
    kCrossReference = 2,  // old call / new call pairs
    kCounties = 4,        // the ZIP-to-county table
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
  // The open connection; throws once the file is closed.
  sqlite3* Db() const;
  void CloseStatements();
  void Close();
  void AddRecordWith(SqliteStatement& insert, const CallbookRecord& record);
  void SetMeta(const char* key, const std::string* text, int number);
  int64_t Count(const char* sql, const std::string* key = nullptr);
  // The statements come after the connection, so they go before it.
  SqliteDatabase db_;
  SqliteStatement record_, record_if_free_, xref_, county_;
};

}  // namespace kveldor
