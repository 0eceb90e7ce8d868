#include "samdriver/sam_request.h"

#include <string_view>

#include "common/text.h"

namespace kveldor {

namespace {

constexpr size_t kCallSlotLength = 6;
constexpr size_t kZipKeyLength = 5;

// The head bytes a request of this kind must start with.
bool HeadMatches(std::string_view area, std::string_view head) { return area.substr(0, head.size()) == head; }

// Bytes from offset up to the first byte that ends the key (or at most limit
// bytes, or the end of the area).
std::string KeyAt(std::string_view area, size_t offset, size_t limit, bool blank_ends) {
  if (offset >= area.size()) return std::string();
  std::string_view rest = area.substr(offset, limit);
  size_t end = blank_ends ? rest.find_first_of(std::string_view("\0 ", 2)) : rest.find('\0');
  if (end != std::string_view::npos) rest = rest.substr(0, end);
  return TrimBlanks(UpperCase(rest));
}

}  // namespace

SamRequest ParseSamRequest(const uint8_t* data, size_t size) {
  SamRequest request;
  if (!data || size == 0) return request;
  std::string_view area(reinterpret_cast<const char*>(data), size);
  using namespace std::string_view_literals;
  switch (data[0]) {
    case 0x02: request.kind = SamRequestKind::kPrepare; break;
    case 0x03: request.kind = SamRequestKind::kEdition; break;
    case 0x16: request.kind = SamRequestKind::kCapabilities; break;
    case 0x04:
      // 04h, four 00h, 3Fh, then the call up to the blanks that follow it.
      if (size < 6 || !HeadMatches(area, "\x04\0\0\0\0\x3F"sv)) break;
      request.kind = SamRequestKind::kLookup;
      request.key = KeyAt(area, 6, std::string_view::npos, true);
      break;
    case 0x15:
      if (size < 4 || !HeadMatches(area, "\x15\0\0\0"sv)) break;
      request.kind = SamRequestKind::kCounty;
      request.key = KeyAt(area, 4, kZipKeyLength, false);
      break;
    case 0x17:
      if (size < 4 || !HeadMatches(area, "\x17\0\0\0"sv)) break;
      request.kind = SamRequestKind::kNewCall;
      request.key = KeyAt(area, 4, kCallSlotLength, false);
      break;
    case 0x18:
      if (size < 6 || !HeadMatches(area,
                                   "\x18\0\0\0"
                                   "10"sv))
        break;
      request.kind = SamRequestKind::kOldCall;
      request.key = KeyAt(area, 6, kCallSlotLength, false);
      break;
    default: break;
  }
  return request;
}

}  // namespace kveldor
