// The setup file through a whole run: the fuzz bytes are KVELDOR.CFG of the
// example BBS directory. The settings name where the program's own files and
// the white-pages files live; whatever they say, the run touches no other
// name, ends with one of its documented statuses and, when the file does not
// hold eight settings, writes nothing at all.
#include <cstddef>
#include <cstdint>

#include "run/kveldor.h"
#include "state/setup_file.h"
#include "tests/support/fuzz_support.h"
#include "tests/support/test_platform.h"

using namespace kveldor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string setup(reinterpret_cast<const char*>(data), size);

  // The names the run may touch follow from the settings themselves.
  fuzz::AllowedNames allowed;
  {
    MemoryFileSystem scratch;
    scratch.SetFile("KVELDOR.CFG", setup);
    Settings settings;
    allowed.settings_known = ReadSetupFile(*scratch.OpenText("KVELDOR.CFG"), settings);
    allowed.work_path = settings.WorkPath;
    allowed.wp_path = settings.WpPath;
  }

  MemoryFileSystem files = fuzz::ExampleBbsFiles({"KVELDOR.CFG"});
  files.SetFile("KVELDOR.CFG", setup);
  const std::string rotation_before = files.Content("ROTATE.TRL");

  fuzz::GuardedFileSystem guarded(files, [&](const std::string& name) { return allowed.Allows(name); });
  TestPlatform t(&guarded);
  const int status = ToInt(RunKveldor(t.platform, ""));

  if (!allowed.settings_known) {
    if (status != 2) fuzz::Fail("a short setup file gave status " + std::to_string(status));
    if (files.Has("TOLMA.OUT") || files.Has("ERROR.LOG") || !files.Has("TOLMA.IN") ||
        files.Content("ROTATE.TRL") != rotation_before)
      fuzz::Fail("a short setup file left something written");
    return 0;
  }
  if (status == 0) {
    if (files.Has("TOLMA.IN")) fuzz::Fail("the request file was kept after an orderly run");
  } else if (status == 1) {
    if (!files.Has("TOLMA.IN")) fuzz::Fail("the request file was deleted after a failed run");
    if (!files.Has("ERROR.LOG")) fuzz::Fail("a failed run left no error report");
  } else {
    fuzz::Fail("a readable setup file gave status " + std::to_string(status));
  }
  return 0;
}
