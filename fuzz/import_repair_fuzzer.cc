// The import file as a killed run may leave it, through the start-up repair
// that cuts a torn tail back: the fuzz bytes are TOLMA.OUT.
//
// Properties: the repaired file is a prefix of what was there, followed by a
// line end only where that prefix ended inside a line; what follows its last
// end line (read by the readers' rule, found here by a forward scan) is no
// torn message; and nothing was cut from a file whose tail was none.
#include <cstddef>
#include <cstdint>

#include "common/message_format.h"
#include "run/import_repair.h"
#include "tests/support/fuzz_support.h"
#include "tests/support/test_platform.h"

using namespace kveldor;

namespace {

// What follows the last end line of text, its lines ended by CR LF, LF or CR.
std::string_view TailAfterLastEndLine(std::string_view text) {
  size_t tail = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find_first_of("\r\n", start);
    const size_t line_end = end == std::string_view::npos ? text.size() : end;
    size_t next = line_end == text.size() ? line_end : line_end + 1;
    if (line_end < text.size() && text[line_end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    if (IsImportEndLine(text.substr(start, line_end - start))) tail = next;
    start = next;
  }
  return text.substr(tail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string before(reinterpret_cast<const char*>(data), size);
  TestPlatform t;
  t.memory_files.SetFile("TOLMA.OUT", before);
  Run run(t.platform);
  run.Values.ReplyFileName = "TOLMA.OUT";
  RepairImportTail(run);
  const std::string after = t.memory_files.Content("TOLMA.OUT");
  // What the repair kept of the file: all it holds, or all but the line end
  // it added (LF after a final CR, otherwise CR LF).
  auto prefix_of_before = [&](size_t length) {
    return length <= before.size() && before.compare(0, length, after, 0, length) == 0;
  };
  std::string kept = after;
  if (!prefix_of_before(after.size())) {
    const size_t n = after.size();
    if (n >= 2 && after[n - 1] == '\n' && after[n - 2] == '\r' && prefix_of_before(n - 1)) kept.resize(n - 1);
    else if (n >= 2 && after.compare(n - 2, 2, "\r\n") == 0) kept.resize(n - 2);
  }
  if (kept.size() > before.size() || before.compare(0, kept.size(), kept) != 0)
    fuzz::Fail("the repair changed what it kept");
  if (!after.empty() && after.back() != '\n') fuzz::Fail("the repaired file ends inside a line");
  if (after != kept && !kept.empty() && kept.back() == '\n') fuzz::Fail("a line end was added after a line end");
  if (IsTornImportTail(TailAfterLastEndLine(kept))) fuzz::Fail("the repaired file still ends inside a message");
  if (!IsTornImportTail(TailAfterLastEndLine(before)) && kept != before)
    fuzz::Fail("the repair cut a file whose tail was no torn message");
  return 0;
}
