/*
 * Carries one run from startup through the request loop and turns its outcome into an exit status.
 */
#include "run/kveldor.h"

#include <new>

#include "platform/error.h"
#include "run/end_of_run.h"
#include "run/error_trap.h"
#include "run/request_loop.h"
#include "run/startup.h"

namespace kveldor {

int RunKveldor(Platform& platform, const std::string& command_tail) {
  // Declared outside the try block so that the handlers can still pass the run's state to
  // ErrorTrap, even when StartUp itself threw.
  Run run(platform);
  try {
    switch (StartUp(run, command_tail)) {
      case StartOutcome::kSilentEnd: return kExitOk;
      case StartOutcome::kAlreadyRunning: return kExitAlreadyRunning;
      case StartOutcome::kSetupError: return kExitSetupError;
      case StartOutcome::kLowMemory: return kExitLowMemory;
      case StartOutcome::kRequestLoop: break;
    }
    return RunRequestLoop(run);
  } catch (const KveldorError& e) {
    return ErrorTrap(run, e.number());
  } catch (const std::bad_alloc&) {
    return ErrorTrap(run, err::kOutOfMemory);
  }
}

}  // namespace kveldor
