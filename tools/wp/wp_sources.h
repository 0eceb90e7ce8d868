// The two sources of white-pages data the tool reads: the WP update messages
// that travel the network, and FBB's own white-pages database.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/wp/wp_entry.h"

namespace kveldor::wp {

// Reads one update line, "On YYMMDD CALL/T @ HOMEBBS zip ZIP NAME QTH", with
// "?" for a field not known. false with a reason when the line is not of
// that form; entry is then not to be used.
bool ParseWpUpdateLine(std::string_view line, WpEntry& entry, std::string& reason);

// Checks and normalises a home BBS: upper case, a call as its first part,
// then only letters, digits, '.', '#', '-' and '_', at most kHomeBbsLength
// characters. "?" gives an empty (not known) home.
bool CleanHomeBbs(std::string_view value, std::string& home, std::string& reason);

struct UpdateScan {
  std::vector<WpEntry> updates;  // in the order of the file
  std::vector<BadInput> bad;     // by line number
  long messages = 0;             // WP update messages found
  long update_lines = 0;         // their lines that were read as updates
};

// Finds the messages of a message file (head line "S<type> ...", subject,
// body, a line beginning with /EX) whose subject begins with "WP Update", and
// reads their body lines. Empty lines and routing lines (R:) are passed over;
// every other line that is no update line is bad. Other messages and lines
// between messages are ignored.
void ScanWpUpdateMessages(std::string_view text, UpdateScan& scan);

// FBB's white-pages database (wp/wp.sys), as the 64-bit build writes it.
inline constexpr size_t kFbbWpRecordSize = 202;

struct WpSysScan {
  std::vector<WpEntry> entries;
  std::vector<BadInput> bad;  // by record number
  long records = 0;           // records in the file, free ones included
  long free_records = 0;      // records without a call
};

// Reads every record: the call, the name, the change flag as the type, and the
// active part (date, home BBS, zip, location), which is the part FBB answers
// from. The date is taken as UTC.
void ReadFbbWpSys(std::string_view bytes, WpSysScan& scan);

}  // namespace kveldor::wp
