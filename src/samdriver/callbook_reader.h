// Read-only access to a callbook file, for the resident driver's lookups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "samdriver/callbook_record.h"
#include "samdriver/sqlite_handle.h"

namespace kveldor {

// Read-only access with prepared statements; Open answers whether the file
// is a callbook that opens, and failure() says why not. Nothing is written,
// with one exception: a callbook that a change cut short left with its
// journal (a hot journal, which a read-only open refuses) is rolled back to
// what it was before that change, where the file and its folder allow it.
// Where they do not, a copy of the file and its journal is rolled back in
// $TMPDIR (else /tmp) and read instead, and notice() says so.
class CallbookReader {
 public:
  bool Open(const std::string& path);
  bool is_open() const { return static_cast<bool>(db_); }
  // Why the last Open failed: a text for the sysop.
  const std::string& failure() const { return failure_; }
  // What the sysop should know about a callbook that opened (empty: nothing).
  const std::string& notice() const { return notice_; }

  const std::string& edition() const { return edition_; }
  uint8_t capabilities() const { return capabilities_; }
  // Each lookup is an exact match on the upper-case key; nothing when the
  // key is not held (or the database fails to answer).
  std::optional<CallbookRecord> FindRecord(const std::string& call);
  std::optional<std::string> FindNewCall(const std::string& old_call);
  // A call reached from several old calls names the first of them.
  std::optional<std::string> FindOldCall(const std::string& new_call);
  std::optional<std::string> FindCounty(const std::string& zip);

 private:
  void Close();
  bool OpenReadOnly(const std::string& path);
  bool OpenRolledBackCopy(const std::string& path, const std::string& journal);
  std::string failure_, notice_;
  // The statements come after the connection, so they go before it.
  SqliteDatabase db_;
  SqliteStatement record_, new_call_, old_call_, county_;
  std::string edition_;
  uint8_t capabilities_ = 0;
};

}  // namespace kveldor
