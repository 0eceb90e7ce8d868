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

// FBB's white-pages database (wp/wp.sys) holds fixed-size records whose size
// follows the build's time_t: 202 bytes from a 64-bit FBB, 194 from a 32-bit
// one (Raspberry Pi OS, armhf).
enum class WpSysLayout { kUnknown, k32Bit, k64Bit };
size_t WpSysRecordSize(WpSysLayout layout);

struct WpSysScan {
  WpSysLayout layout = WpSysLayout::kUnknown;  // the layout the records were read with
  std::vector<WpEntry> entries;
  std::vector<BadInput> bad;  // by record number
  long records = 0;           // records in the file, free ones included
  long free_records = 0;      // records without a call
};

// The layout of a wp.sys file, from its size and its records: the one whose
// record size divides the size of the file; when both do (or neither), the
// one under which more records read as records FBB writes. kUnknown when that
// does not tell them apart (the caller must then be told the layout).
WpSysLayout DetectWpSysLayout(std::string_view bytes);

// Reads every record in the given layout (kUnknown: the detected one, left as
// kUnknown in the scan with nothing read when there is none): the call, the
// name, the change flag as the type, and the active part (date, home BBS,
// zip, location), which is the part FBB answers from. The date is taken as
// UTC.
void ReadFbbWpSys(std::string_view bytes, WpSysScan& scan, WpSysLayout layout = WpSysLayout::kUnknown);

}  // namespace kveldor::wp
