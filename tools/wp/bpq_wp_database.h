// LinBPQ's white-pages store: WPDatabase.cfg in LinBPQ's directory, a
// libconfig file whose group "WP" holds one string per record, the record's
// fields joined by "^": call, name, home BBS, zip and location (each as the
// active and the new value), two flags, the times seen, and the times of
// the last change and the last sighting in seconds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/wp/wp_entry.h"

namespace kveldor::wp {

struct BpqWpScan {
  std::vector<WpEntry> entries;
  std::vector<BadInput> bad;  // by record number (from 1, in the order of the file)
  long records = 0;           // strings in the WP group
  std::string error;          // why the file could not be read at all; empty when it was
};

// Reads every record: the call, the name, the active home BBS, zip and
// location, the date of the last change (UTC), and the type (U, G or I)
// where a flag holds one. Two field orders are read, told apart by where a
// record's numbers stand: the strings first and the five numbers last, or
// the numbers after the name as the record lies in memory. A record that is
// in neither, or whose call or home BBS is no call, is bad. A file that is
// no libconfig text, holds an @include directive (which would read a file
// the caller did not name) or a NUL byte, or has neither a WP group nor
// strings at its top, sets error and yields nothing.
void ReadBpqWpDatabase(std::string_view text, BpqWpScan& scan);

}  // namespace kveldor::wp
