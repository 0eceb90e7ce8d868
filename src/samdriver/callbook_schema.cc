/*
 * Reads the format number from a callbook's meta table and accepts the two known ones; a missing
 * row, another number or a CallbookError on the way ends as "not a callbook database".
 */
#include "samdriver/callbook_schema.h"

#include <sqlite3.h>

#include "samdriver/sqlite_handle.h"

namespace kveldor::callbook_schema {

int CheckFormat(sqlite3* db, const std::string& schema) {
  try {
    SqliteStatement stmt(db, ("SELECT value FROM " + schema + ".meta WHERE key = 'format'").c_str());
    if (stmt.Step() == SQLITE_ROW) {
      const int format = sqlite3_column_int(stmt.get(), 0);
      if (format == kFirstFormat || format == kFormatVersion) return format;
    }
  } catch (const CallbookError&) {
  }
  throw CallbookError("not a callbook database");
}

}  // namespace kveldor::callbook_schema
