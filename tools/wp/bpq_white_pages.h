// LinBPQ's white pages on disk. LinBPQ keeps them in WP.cfg in its
// directory, a libconfig file of one top-level group per record: R0 (an empty
// control record), then R1, R2, ... with the keys
//   c   call               n   name
//   T   type as a character code (85 U user-entered, 71 G guessed from an
//       R: line, 73 I a BBS from an R: line)
//   ch  changed flag       s   times seen
//   h, sh  home BBS: the active value and the new one
//   z, sz  zip: active, new          q, sq  QTH: active, new
//   m, ls  last modified, last seen: seconds since 1970 (64-bit)
// Older LinBPQs kept the same thirteen fields in linmail.cfg, as strings
// joined by "|" in its group WP: call, name, T, ch, s, h, sh, z, sz, q, sq,
// m, ls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/wp/wp_entry.h"

namespace kveldor::wp {

struct BpqWpScan {
  std::vector<WpEntry> entries;
  std::vector<BadInput> bad;   // by place: in WP.cfg from 0 (R0 is 0, R1 is 1, ...), in a WP group from 1
  long records = 0;            // records in the file, R0 and records without a call among them
  long empty = 0;              // R0 and records without a call
  bool linmail_group = false;  // read from the older WP group of linmail.cfg
  std::string error;           // why the file could not be read at all; empty when it was
};

// Reads every record but R0: the call, the name, the home BBS, zip and
// QTH (each the active value, or the new one where no active one is held
// yet; a home BBS without the dot LinBPQ writes after its own call, "Q1BBS."),
// the type, and the date of the last change (UTC). A record whose call or
// home BBS is no call, or whose keys hold the wrong kind of value, is bad; a
// record without a call is counted as empty. A file that is no libconfig
// text, holds an @include directive (which would read a file the caller did
// not name) or a NUL byte, or holds neither R records nor a WP group of
// strings sets error and yields nothing.
void ReadBpqWhitePages(std::string_view text, BpqWpScan& scan);

// The file LinBPQ running in dir keeps its white pages in: "WP.SYS" joined to
// dir, cut at the first "." of that whole path, and ".cfg" (dir /home/bpq
// gives /home/bpq/WP.cfg, dir /x/dot.test/lbpq gives /x/dot.cfg).
std::string BpqWhitePagesFile(const std::string& dir);

}  // namespace kveldor::wp
