// The request file through a whole run: the reader, the classification of
// every message and the request-line scanner, over the example BBS directory
// with the fuzz bytes as TOLMA.IN.
//
// Properties: the run ends in order (no message may stop the BBS's server
// for good), the request file is gone afterwards, only the program's own
// names are touched, and the import file is whole messages that no request
// text can split or end early.
#include <cstddef>
#include <cstdint>

#include "run/kveldor.h"
#include "tests/support/fuzz_support.h"
#include "tests/support/test_platform.h"

using namespace kveldor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFileSystem files = fuzz::ExampleBbsFiles({"TOLMA.IN"});
  files.SetFile("TOLMA.IN", std::string(reinterpret_cast<const char*>(data), size));

  fuzz::AllowedNames allowed;
  fuzz::GuardedFileSystem guarded(files, [&](const std::string& name) { return allowed.Allows(name); });
  TestPlatform t(&guarded);
  const int status = ToInt(RunKveldor(t.platform, ""));

  if (status != 0) fuzz::Fail("run ended with status " + std::to_string(status) + ": " + files.Content("ERROR.LOG"));
  if (files.Has("TOLMA.IN")) fuzz::Fail("the request file was not deleted after an orderly run");
  fuzz::CheckWholeMessages(files.Content("TOLMA.OUT"));
  return 0;
}
