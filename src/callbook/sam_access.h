// The server's contact with the callbook driver: driver ID, installation
// check, the per-request step and the data requests, all through interrupt 2Fh.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/services.h"
#include "state/run_state.h"

namespace kveldor {

inline constexpr size_t kSamReplySize = 100;
inline constexpr size_t kSamLookupReplySize = 600;
using SamLookupReply = std::array<uint8_t, kSamLookupReplySize>;

// What the callbook client works with: the driver behind the interrupt, the
// environment that names the driver's ID, the clock (for birth years), the
// callbook state and the month table.
struct SamClient {
  Interrupt& interrupt;
  Environment& environment;
  Clock& clock;
  SamState& sam;
  const RunConstants& constants;
};
// The run's callbook client.
SamClient CallbookClient(Run& run);

// Driver ID from the SAMAPI environment variable (99h when unusable).
uint8_t SamDriverIdFromEnvironment(Environment& environment);

// Per request: finds the driver, then fills the message's GreetingName and
// SamEditionText from the callbook for its SenderCall; sets SamAvailable.
void SamBeginRequest(const SamClient& client, RequestMessage& message);
// Per request, after SamBeginRequest: accumulates the capability flags.
void SamReadCapabilities(const SamClient& client);
void SamFindNewCall(const SamClient& client, const std::string& call, std::string& new_call);
void SamFindOldCall(const SamClient& client, const std::string& call, std::string& old_call);
void SamLookupCall(const SamClient& client, const std::string& call, SamLookupReply& reply);
void SamFindCounty(const SamClient& client, const std::string& zip, bool& found, std::string& county);

}  // namespace kveldor
