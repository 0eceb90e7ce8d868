// The tables of a callbook file and the SQL the reader and the bulk loader
// share. Format 2 added each record's source, class text and whether it has
// dates; format 1 files are still read (as records without them).
#pragma once

#include <string>

struct sqlite3;

namespace kveldor::callbook_schema {

inline constexpr int kFormatVersion = 2;
inline constexpr int kFirstFormat = 1;
inline constexpr const char* kDefaultEdition = " local     ";
inline constexpr int kDefaultCapabilities = 0x0F;

inline constexpr const char* kTables = R"sql(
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

// The record columns after the call that both formats hold.
#define KVELDOR_RECORD_COLUMNS_1                                                                                \
  "class, last_name, first_name, middle_initial, street, city, state, zip, birth_year, birth_day, expiry_day, " \
  "expiry_year, first_day, first_year, edit_mark"

// The file format of a callbook (kFirstFormat or kFormatVersion), read from
// the meta table of schema (main or an attached one); throws CallbookError
// when it is none.
int CheckFormat(sqlite3* db, const std::string& schema = "main");

}  // namespace kveldor::callbook_schema
