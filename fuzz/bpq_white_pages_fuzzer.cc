// LinBPQ's white pages as kveldor-wp reads them: the fuzz bytes are WP.cfg
// (or a linmail.cfg with the older WP group). LinBPQ fills the file from WP
// update bulletins and R: lines that anyone can send.
//
// Properties: text that is not read sets a reason and gives no entry; every
// record read is an entry, a bad record or an empty one, and no more; every
// entry has a call the server accepts and values within the sizes of a .WP
// record, without '~' or control characters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/fuzz_support.h"
#include "tools/wp/bpq_white_pages.h"
#include "wp_entry_check.h"

using namespace kveldor;

// Debian 12's libconfig++ (1.5) keeps what its scanner was reading when a
// file ends in a syntax error (a few bytes, from libconfig_yylex and its
// strbuf_append): a leak in the library, once per file that kveldor-wp
// refuses, not one of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  wp::BpqWpScan scan;
  wp::ReadBpqWhitePages(bytes, scan);
  if (!scan.error.empty()) {
    if (!scan.entries.empty() || !scan.bad.empty()) fuzz::Fail("text that was not read gave records");
    return 0;
  }
  if (scan.entries.size() + scan.bad.size() + static_cast<size_t>(scan.empty) != static_cast<size_t>(scan.records))
    fuzz::Fail("records are not each an entry, a bad record or an empty one");
  for (const wp::WpEntry& e : scan.entries) fuzz::CheckWpEntry(e);
  return 0;
}
