// FBB's white-pages database as kveldor-wp reads it: the fuzz bytes are
// wp.sys, read in the layout found for them and in both layouts.
//
// Properties: no record is read past the file's end; every entry read has a
// call the server accepts and values at most one byte past the sizes of a
// .WP record (a field without its NUL), without '~' or control characters
// (wp_entry_check.h); every entry the junk sift keeps has an amateur call and
// values within those sizes, and the sift keeps or refuses each entry once;
// the first bytes also give a byte limit
// for cutting the rest as a value, and that cut is a start of the value
// within the limit that stays valid UTF-8 where the value was.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/fuzz_support.h"
#include "tools/common/text_cut.h"
#include "tools/wp/wp_junk.h"
#include "tools/wp/wp_sources.h"
#include "wp_entry_check.h"

using namespace kveldor;

namespace {

void CheckScan(std::string_view bytes, const wp::WpSysScan& scan) {
  const size_t size = wp::WpSysRecordSize(scan.layout);
  if (static_cast<size_t>(scan.records) * size > bytes.size()) fuzz::Fail("more records than the file holds");
  if (scan.entries.size() + static_cast<size_t>(scan.free_records) > static_cast<size_t>(scan.records))
    fuzz::Fail("more entries than records");
  for (const wp::WpEntry& e : scan.entries) fuzz::CheckWpEntry(e, 1);
  std::vector<wp::WpEntry> kept = scan.entries;
  std::vector<wp::Refusal> refused;
  wp::SiftJunk(kept, wp::MakeJunkRules(kept, {"Q1BBS"}, {"K*"}, 1798934400), refused);
  if (kept.size() + refused.size() != scan.entries.size()) fuzz::Fail("the sift lost or made an entry");
  for (const wp::WpEntry& e : kept) {
    if (!wp::IsItuCall(e.call)) fuzz::Fail("the sift kept a call that is no amateur call");
    if (e.call[0] == 'K') fuzz::Fail("the sift kept a blocked call");
    fuzz::CheckWpEntry(e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  wp::WpSysScan found;
  wp::ReadFbbWpSys(bytes, found);
  if (found.layout != wp::DetectWpSysLayout(bytes)) fuzz::Fail("the scan's layout is not the detected one");
  if (found.layout != wp::WpSysLayout::kUnknown) CheckScan(bytes, found);
  for (wp::WpSysLayout layout : {wp::WpSysLayout::k32Bit, wp::WpSysLayout::k64Bit}) {
    wp::WpSysScan scan;
    wp::ReadFbbWpSys(bytes, scan, layout);
    if (scan.layout != layout) fuzz::Fail("a named layout was not used");
    CheckScan(bytes, scan);
  }

  if (size > 0) {
    const size_t limit = data[0] % 40;
    const std::string_view value = bytes.substr(1);
    const std::string_view cut = tools::CutToBytes(value, limit);
    if (cut.size() > limit && cut.size() != value.size()) fuzz::Fail("a cut is longer than its limit");
    if (value.substr(0, cut.size()) != cut) fuzz::Fail("a cut is not a start of the value");
    if (value.size() <= limit && cut.size() != value.size()) fuzz::Fail("a value within the limit was cut");
    if (tools::IsValidUtf8(value) && !tools::IsValidUtf8(cut)) fuzz::Fail("a cut split a UTF-8 character");
    if (!tools::IsValidUtf8(value) && value.size() > limit && cut.size() != limit)
      fuzz::Fail("bytes that are not UTF-8 were not cut at the limit");
  }
  return 0;
}
