// Reading a request area handed to the resident driver. The bytes come from
// whoever issued the interrupt, so nothing in them is trusted: the area may
// be short, a call slot may lack its terminator, a key may be any length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kveldor {

enum class SamRequestKind {
  kInvalid,       // unknown function code or a malformed head: no answer
  kPrepare,       // 02h
  kEdition,       // 03h
  kLookup,        // 04h, key = the call
  kCounty,        // 15h, key = the ZIP code (up to five characters)
  kCapabilities,  // 16h
  kNewCall,       // 17h, key = the old call (up to six characters)
  kOldCall,       // 18h, key = the new call (up to six characters)
};

struct SamRequest {
  SamRequestKind kind = SamRequestKind::kInvalid;
  std::string key;  // upper-cased, blanks at both ends removed
};

// Parses size bytes at data (data may be null when size is 0).
SamRequest ParseSamRequest(const uint8_t* data, size_t size);

}  // namespace kveldor
