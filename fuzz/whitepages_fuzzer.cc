// A white-pages file through the lookup and the section builders.
//
// Input: one flag byte (bit 0: file mode "S"; bit 1: the callbook driver
// answered, so the two-column and callbook blocks are built; bit 2: the
// first word of the call line is a replaced call, looked up first), then the
// call line up to the first line feed, then the content of the white-pages
// file that the call (and the replaced call) is looked up in.
//
// Properties: only white-pages names are touched, a white-pages file is
// never written (one under 4 bytes is deleted), the report is empty or whole
// CR LF lines, and at most one call is forwarded.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "callbook/sam_report.h"
#include "tests/support/fuzz_support.h"
#include "tests/support/test_platform.h"
#include "whitepages/wp_file_name.h"
#include "whitepages/wp_lookup.h"

using namespace kveldor;

namespace {

// A callbook that holds every call it is asked for, with a county for every
// ZIP code and an old call for every call.
void FixedCallbook(Registers& registers, ByteArea request, ByteArea reply) {
  if (request.size == 0) {
    registers.ax = static_cast<uint16_t>((registers.ax & 0xFF00) | 0x01);
    return;
  }
  auto put = [&](size_t offset, std::string_view bytes) {
    if (offset + bytes.size() <= reply.size) std::memcpy(reply.data + offset, bytes.data(), bytes.size());
  };
  using namespace std::string_view_literals;
  switch (request.data[0]) {
    case 0x04: {
      std::string call;
      for (size_t i = 6; i < request.size && request.data[i] != ' '; ++i) call += static_cast<char>(request.data[i]);
      put(40, call.substr(0, 6) + '\0');
      put(47, "T\0DOE\0"sv);
      put(70, "JOHN\0"sv);
      put(82, "Q"sv);
      put(84, "1 MAIN ST\0"sv);
      put(120, "SPRINGFIELD\0"sv);
      put(141, "IL\0"sv);
      put(144,
          "62701\0"
          "50\0"
          "\x47\0"
          "\x3c\0"
          "\x05"
          "\x20\0"
          "\x55"
          "\x01"sv);
      break;
    }
    case 0x15:
      put(0, "\0"sv);
      put(4, "SANGAMON\0"sv);
      break;
    case 0x18:
      put(0, "\0"sv);
      put(8, "W9OLD "sv);
      break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t lf = rest.find('\n');
  std::string call_line = rest.substr(0, lf);
  const std::string content = lf == std::string::npos ? std::string() : rest.substr(lf + 1);

  MemoryFileSystem files;
  files.AddDirectory("WP");
  fuzz::GuardedFileSystem guarded(files, [](const std::string& name) {
    return name.compare(0, 3, "WP\\") == 0 && fuzz::AllowedNames::IsWpFileTail(std::string_view(name).substr(3));
  });
  TestPlatform t(&guarded);
  Run run(t.platform);
  run.Settings.WpPath = "WP\\";
  run.Settings.WpFileMode = (flags & 1) ? "S" : "-";
  run.Settings.ForwardTo = "WP@N9ZZZ";
  run.Settings.ForwardLineTail = "?";
  FillMonthTable(run.Constants);
  if (flags & 2) {
    t.interrupt.Set(FixedCallbook);
    run.Sam = SamState{0x99, true, true, true, true, true, false};
  }

  std::string call = call_line;
  std::string requested_call;
  if (flags & 4) {
    const size_t blank = call_line.find(' ');
    requested_call = call_line.substr(0, blank);
    call = blank == std::string::npos ? std::string() : call_line.substr(blank + 1);
  }

  std::vector<std::string> names;
  for (const std::string& c : {requested_call, call}) {
    std::string name;
    if (!c.empty() && WpFileName(c, run.Settings.WpPath, run.Settings.WpFileMode, name)) {
      files.SetFile(name, content);
      names.push_back(name);
    }
  }

  RequestContext request(run.Constants);
  std::string report;
  WpLookup(run, request, call, requested_call, report);

  if (!report.empty() && report.compare(report.size() - 2, 2, "\r\n") != 0)
    fuzz::Fail("the report does not end in CR LF");
  size_t forward_lines = 0;
  for (char c : request.ForwardBody) forward_lines += c == '\n';
  if (forward_lines > 1) fuzz::Fail("more than one call forwarded for one lookup");
  for (const std::string& name : names) {
    if (files.Has(name) ? files.Content(name) != content : content.size() >= 4)
      fuzz::Fail("the white-pages file " + fuzz::Printable(name) + " was changed or deleted");
  }
  return 0;
}
