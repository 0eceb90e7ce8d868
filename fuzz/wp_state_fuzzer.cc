// kveldor-wp's own files and the update messages it reads, from hostile
// bytes: the fuzz bytes are read as the remembered-state file and as a file
// of WP update messages.
//
// Properties: the state written back reads as the same state, and writing
// that again gives the same bytes (no reason or kept line becomes an item of
// its own); every update entry the junk sift keeps has an amateur call and
// values within a record's sizes, and its record is one line (no value puts a
// line end or a tag into it); an audit line of any call and reason is one
// line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/fuzz_support.h"
#include "tools/wp/wp_audit.h"
#include "tools/wp/wp_file.h"
#include "tools/wp/wp_junk.h"
#include "tools/wp/wp_sources.h"
#include "tools/wp/wp_state.h"

using namespace kveldor;

namespace {

// An AuditLog that keeps what it would append.
class KeptAppend : public tools::RealToolFiles {
 public:
  tools::FileStatus Append(const std::string&, std::string_view text) override {
    appended.append(text);
    return {};
  }
  std::string appended;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  wp::WpState state, again;
  wp::ParseWpState(bytes, state);
  const std::string written = wp::FormatWpState(state);
  wp::ParseWpState(written, again);
  if (again.locks != state.locks || again.blocks != state.blocks || again.deletions.size() != state.deletions.size())
    fuzz::Fail("the state written back reads as another state");
  if (wp::FormatWpState(again) != written) fuzz::Fail("the state written twice differs");

  wp::UpdateScan scan;
  wp::ScanWpUpdateMessages(bytes, scan);
  std::vector<wp::Refusal> refused;
  std::vector<wp::WpEntry> kept = scan.updates;
  wp::SiftJunk(kept, wp::MakeJunkRules(kept, {"Q1BBS"}, {}, 1798934400), refused);
  if (kept.size() + refused.size() != scan.updates.size()) fuzz::Fail("the sift lost or made an entry");
  KeptAppend files;
  wp::AuditLog audit(files, "/nowhere", 1798934400);
  for (const wp::WpEntry& e : kept) {
    if (!wp::IsItuCall(e.call)) fuzz::Fail("the sift kept a call that is no amateur call");
    if (e.zip.size() > wp::kZipLength || e.name.size() > wp::kNameLength || e.location.size() > wp::kLocationLength ||
        e.home.size() > wp::kHomeBbsLength)
      fuzz::Fail("the sift kept a value longer than a record holds");
    const std::string record = wp::FormatWpRecord(e);
    if (record.find('\n') != record.size() - 1 || record.find('\r') != record.size() - 2)
      fuzz::Fail("a record is not one line");
    if (record.find('~', record.find("L~") + 2) != std::string::npos) fuzz::Fail("a value holds a tag");
    audit.Add(e.call, "imported", e.location);
  }
  for (const wp::Refusal& r : refused) audit.Add(r.call, "refused", r.reason + " " + r.detail);
  audit.Add(bytes.substr(0, 30), bytes.substr(0, 10), bytes);
  std::string error;
  audit.Flush(error);
  size_t lines = 0;
  for (char c : files.appended) lines += c == '\n';
  if (lines != kept.size() + refused.size() + 1) fuzz::Fail("an audit line is not one line");
  return 0;
}
