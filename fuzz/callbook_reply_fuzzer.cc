// The callbook's reply areas through the decoding, the SAM report and the
// sections that show it: a driver that answers every call with fuzz bytes.
//
// Input: the bytes are handed out in order; the installation check takes two
// (the returned AX), every data request takes as many as its reply area
// holds (or what is left; the rest of the area keeps its blanks).
//
// Properties: the greeting name, edition text and SAM fields keep their
// shapes, and the SAM report and every section are whole CR LF lines.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "callbook/sam_access.h"
#include "callbook/sam_report.h"
#include "tests/support/fuzz_support.h"
#include "tests/support/test_platform.h"
#include "whitepages/report_sections.h"

using namespace kveldor;

namespace {

void CheckLines(const std::string& text, const char* what) {
  if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0))
    fuzz::Fail(std::string(what) + " does not end in CR LF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t used = 0;
  MemoryFileSystem files;
  TestPlatform t(&files);
  t.interrupt.Set([&](Registers& registers, ByteArea request, ByteArea reply) {
    if (request.size == 0) {
      if (used + 2 <= size) {
        registers.ax = static_cast<uint16_t>(data[used] | data[used + 1] << 8);
        used += 2;
      }
      return;
    }
    const size_t n = std::min(reply.size, size - used);
    if (n > 0) std::memcpy(reply.data, data + used, n);
    used += n;
  });
  Run run(t.platform);
  FillMonthTable(run.Constants);
  RequestMessage message;
  message.SenderCall = "N0CALL";
  message.GreetingName = "N0CALL";
  message.SamEditionText = "none";

  SamBeginRequest(CallbookClient(run), message);
  SamReadCapabilities(CallbookClient(run));
  if (run.Sam.SamAvailable) {
    if (message.SamEditionText.size() != 11) fuzz::Fail("edition text is not 11 characters");
    if (message.GreetingName.size() > 12) fuzz::Fail("greeting name longer than its slot");
  }

  std::string call = "W9abc";
  std::string newer;
  if (run.Sam.SamXrefEnabled) SamFindNewCall(CallbookClient(run), call, newer);
  if (newer.size() > 6) fuzz::Fail("new call longer than six characters");

  SamAnswer sam;
  run.Sam.SamAvailable = true;
  SamQuery(run, call, sam);
  CheckLines(sam.Report, "the SAM report");
  if (!sam.Fields[0].empty() || !sam.Fields[4].empty()) fuzz::Fail("SAM field 0 or 4 was filled");
  if (sam.Fields[5].size() > 6) fuzz::Fail("old call longer than six characters");

  WpRecord record{call, "N9XX.IL.USA.NA", "941024", "", "Pat", "62701", "Chicago, IL"};
  std::string report;
  bool two_column = false;
  FoundSection("", "", record, call, sam, report, two_column);
  CheckLines(report, "the found section");
  if (two_column != !sam.Report.empty()) fuzz::Fail("the form taken does not follow the SAM report");
  NotOnFileSection(call, "WP@N9ZZZ", message.SamEditionText, sam.Report, report);
  CheckLines(report, "the not-on-file section");
  return 0;
}
