// The import file as a killed run may leave it, through the start-up repair
// that cuts a torn tail back: the fuzz bytes are TOLMA.OUT.
//
// Properties: the repaired file is a prefix of what was there; after its last
// "/EX" line no head line is left open, and an unfinished last line is no
// (start of a) head line; and nothing was cut from a file that already ended
// that way.
#include <cstddef>
#include <cstdint>

#include "common/message_format.h"
#include "tests/support/fuzz_support.h"
#include "run/import_repair.h"
#include "tests/support/test_platform.h"

using namespace kveldor;

namespace {

// True when no "SP " line follows the last "/EX" line of text and an
// unfinished last line is not a head line cut short.
bool EndsWhole(const std::string& text) {
  const std::vector<std::string> lines = SplitImportLines(text);
  const bool unfinished = !text.empty() && text.back() != '\n';
  bool open = false;
  for (size_t i = 0; i + (unfinished ? 1 : 0) < lines.size(); ++i) {
    if (IsImportEndLine(lines[i])) open = false;
    else if (IsImportHeadLine(lines[i])) open = true;
  }
  return !open && !(unfinished && IsTornImportHead(lines.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string before(reinterpret_cast<const char*>(data), size);
  TestPlatform t;
  t.memory_files.SetFile("TOLMA.OUT", before);
  Run run(t.platform);
  run.values.ReplyFileName = "TOLMA.OUT";
  CutTornImportTail(run);
  const std::string after = t.memory_files.Content("TOLMA.OUT");
  if (before.compare(0, after.size(), after) != 0) fuzz::Fail("the repair changed what it kept");
  if (!EndsWhole(after)) fuzz::Fail("the repaired file still ends inside a message");
  if (EndsWhole(before) && after != before) fuzz::Fail("the repair cut a file that ended with a whole message");
  return 0;
}
