// The rotation file through the rotation step and the trailer, for three
// replies in a row: the fuzz bytes are ROTATE.TRL.
//
// Properties: the rotation file keeps its length and every byte after its
// counter line's text, every trailer ends its message with "/EX", and the
// rotating line is one of the file's lines.
#include <cstddef>
#include <cstdint>

#include "reply/reply_trailer.h"
#include "tests/support/fuzz_support.h"
#include "tests/support/test_platform.h"

using namespace kveldor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string rotation(reinterpret_cast<const char*>(data), size);
  MemoryFileSystem files;
  files.SetFile("ROTATE.TRL", rotation);
  files.SetFile("KVELDOR.TRL", "73 de the sysop\r\n");
  fuzz::GuardedFileSystem guarded(files, [](const std::string& name) {
    return name == "ROTATE.TRL" || name == "KVELDOR.TRL" || name == "TOLMA.OUT";
  });
  TestPlatform t(&guarded);
  Run run(t.platform);
  run.Values.ReplyFileName = "TOLMA.OUT";
  run.Constants.ProgramIdent = std::string(kProgramIdentHead) + kProgramNotice;

  // The counter line as the text reader gives it: up to CR, LF or Ctrl-Z.
  const size_t counter_width = std::min(rotation.find_first_of(std::string_view("\r\n\x1A", 3)), rotation.size());

  std::string import_before;
  for (int reply = 0; reply < 3; ++reply) {
    RequestContext request(run.Constants);
    AdvanceRotatingLine(run, request);
    AppendReplyTrailer(run, request);
    const std::string now = files.Content("ROTATE.TRL");
    if (now.size() != rotation.size()) fuzz::Fail("the rotation file changed its length");
    if (now.compare(counter_width, std::string::npos, rotation, counter_width, std::string::npos) != 0)
      fuzz::Fail("the rotation file changed beyond its counter");
    const std::string import = files.Content("TOLMA.OUT");
    if (import.compare(0, import_before.size(), import_before) != 0 || import.size() < 5 ||
        import.compare(import.size() - 5, 5, "/EX\r\n") != 0)
      fuzz::Fail("a trailer did not end its message");
    if (!run.Values.RotatingLine.empty() && rotation.find(run.Values.RotatingLine) == std::string::npos)
      fuzz::Fail("the rotating line is not a line of the rotation file");
    import_before = import;
  }
  return 0;
}
