/*
 * Takes one run from start-up to its exit status. Start-up either ends the run with a status of
 * its own or lets it go on to the request loop; errors and exhausted memory in both stages go to
 * the error trap.
 */
#include "run/kveldor.h"

#include <new>

#include "platform/error.h"
#include "run/end_of_run.h"
#include "run/error_trap.h"
#include "run/request_loop.h"
#include "run/startup.h"

namespace kveldor {

ExitStatus RunKveldor(Platform& platform, const std::string& command_tail) {
  // Stands outside the try block because both handlers pass it to ErrorTrap.
  Run run(platform);
  try {
    switch (StartUp(run, command_tail)) {
      case StartOutcome::kSilentEnd: return ExitStatus::kOk;
      case StartOutcome::kAlreadyRunning: return ExitStatus::kAlreadyRunning;
      case StartOutcome::kSetupError: return ExitStatus::kSetupError;
      case StartOutcome::kLowMemory: return ExitStatus::kLowMemory;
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
