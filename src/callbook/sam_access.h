// The server's contact with the callbook driver: driver ID, installation
// check, the per-request step and the data requests, all through interrupt 2Fh.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "state/run_state.h"

namespace kveldor {

inline constexpr size_t kSamReplySize = 100;
inline constexpr size_t kSamLookupReplySize = 600;
using SamLookupReply = std::array<uint8_t, kSamLookupReplySize>;

// Driver ID from the SAMAPI environment variable (99h when unusable).
uint8_t SamDriverIdFromEnvironment(Environment& environment);

// Per request: finds the driver, then fills run.request.GreetingName and
// run.request.SamEditionText from the callbook; sets run.sam.SamAvailable.
void SamBeginRequest(Run& run);
// Per request, after SamBeginRequest: accumulates the capability flags.
void SamReadCapabilities(Run& run);
void SamFindNewCall(Run& run, const std::string& call, std::string& new_call);
void SamFindOldCall(Run& run, const std::string& call, std::string& old_call);
void SamLookupCall(Run& run, const std::string& call, SamLookupReply& reply);
void SamFindCounty(Run& run, const std::string& zip, bool& found, std::string& county);

}  // namespace kveldor
