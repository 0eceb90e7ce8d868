#include "callbook/sam_access.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "callbook/sam_layout.h"
#include "common/text.h"

namespace kveldor {

namespace {

constexpr uint8_t kDefaultDriverId = 0x99;

using namespace sam_layout;

using Bytes = std::vector<uint8_t>;

void Append(Bytes& bytes, std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
void AppendRepeated(Bytes& bytes, size_t count, uint8_t value) { bytes.insert(bytes.end(), count, value); }

// The call slot of the cross-reference requests: the call followed by four
// 00h bytes, cut to six bytes (so a call of fewer than two characters leaves
// a shorter slot).
void AppendCallSlot(Bytes& bytes, const std::string& call) {
  std::string slot = call + std::string(4, '\0');
  Append(bytes, std::string_view(slot).substr(0, kCallLength));
}

// The tail every cross-reference and county request ends with.
void AppendRequestTail(Bytes& bytes) {
  AppendRepeated(bytes, 1, 0x00);
  AppendRepeated(bytes, 50, ' ');
  AppendRepeated(bytes, 1, 0x00);
}

// A data request: AH = driver ID, AL = 01h, the request and reply areas in
// place for the call. Every other register goes out as zero; the areas'
// addresses travel with the areas themselves.
void SendDataRequest(const SamClient& client, Bytes& request, uint8_t* reply, size_t reply_size) {
  Registers registers;
  registers.ax = static_cast<uint16_t>(client.sam.SamDriverId * 256 + 1);
  client.interrupt.Call2F(registers, ByteArea{request.data(), request.size()}, ByteArea{reply, reply_size});
}

// Present when AL came back as 01h under a non-zero AH: a returned 0001h is
// no answer.
bool InstallationCheck(const SamClient& client) {
  Registers registers;
  registers.ax = static_cast<uint16_t>(client.sam.SamDriverId * 256);
  client.interrupt.Call2F(registers, ByteArea{}, ByteArea{});
  return (registers.ax & 0xFF) == 0x01 && (registers.ax >> 8) != 0;
}

// Text from the callbook never brings a line end into a reply.
std::string AreaText(const uint8_t* area, size_t offset, size_t length) {
  return BlankLineEnds(std::string(reinterpret_cast<const char*>(area) + offset, length));
}

}  // namespace

uint8_t SamDriverIdFromEnvironment(Environment& environment) {
  std::optional<std::string> text = environment.Get("SAMAPI");
  if (!text) return kDefaultDriverId;
  double value = NumericValue(*text);
  if (!(value > 0)) return kDefaultDriverId;
  double rounded = std::round(value);
  // A value that rounds to 0 or does not fit one byte names no usable ID.
  if (rounded < 1 || rounded > 255) return kDefaultDriverId;
  return static_cast<uint8_t>(rounded);
}

SamClient CallbookClient(Run& run) {
  return SamClient{run.Platform.interrupt, run.Platform.environment, run.Platform.clock, run.Sam, run.Constants};
}

void SamBeginRequest(const SamClient& client, RequestMessage& message) {
  client.sam.SamAvailable = true;
  client.sam.SamDriverId = SamDriverIdFromEnvironment(client.environment);
  if (!InstallationCheck(client)) {
    client.sam.SamAvailable = false;
    return;
  }

  std::array<uint8_t, kSamReplySize> edition;
  edition.fill(' ');
  Bytes request{kFunctionEdition};
  SendDataRequest(client, request, edition.data(), edition.size());
  message.SamEditionText = AreaText(edition.data(), kEditionOffset, kEditionLength);

  std::string call = UpperCase(TrimTrailingBlanks(message.SenderCall));
  SamLookupReply reply;
  SamLookupCall(client, call, reply);
  std::string upper = UpperCase(AreaText(reply.data(), 0, reply.size()));
  // An empty call cannot name a callbook entry, though it "occurs" in any text.
  if (call.empty() || !Contains(upper, call)) {
    message.GreetingName.clear();
    return;
  }
  // A slot without a terminator, or one that starts with it, gives no name.
  std::string_view slot = std::string_view(upper).substr(kFirstName.offset, kFirstName.length);
  size_t end = slot.find('\0');
  std::string name = end == std::string_view::npos ? std::string() : std::string(slot.substr(0, end));
  // The first letter as it is (a whole UTF-8 character), the rest in lower
  // case, accented Latin letters too (HÉLÈNE as Hélène).
  size_t first = name.empty() ? 0 : 1;
  if (first == 1 && static_cast<unsigned char>(name[0]) >= 0xC0)
    while (first < name.size() && first < 4 && (static_cast<unsigned char>(name[first]) & 0xC0) == 0x80) ++first;
  if (!name.empty()) name = name.substr(0, first) + LowerCaseLatin(name.substr(first));
  message.GreetingName = name;
}

void SamReadCapabilities(const SamClient& client) {
  std::array<uint8_t, kSamReplySize> reply;
  reply.fill(' ');
  Bytes prepare{kFunctionPrepare};
  SendDataRequest(client, prepare, reply.data(), reply.size());
  // The capability query answers into the same area, which is not refilled.
  Bytes query{kFunctionCapabilities};
  SendDataRequest(client, query, reply.data(), reply.size());
  uint8_t capabilities = reply[kCapabilityOffset];
  if (capabilities & 0x01) client.sam.SamBirthDateEnabled = true;
  if (capabilities & 0x02) client.sam.SamFirstLicensedEnabled = true;
  if (capabilities & 0x04) client.sam.SamExpiryEnabled = true;
  if (capabilities & 0x08) client.sam.SamXrefEnabled = true;
}

void SamFindNewCall(const SamClient& client, const std::string& call, std::string& new_call) {
  Bytes request{kFunctionNewCall, 0, 0, 0};
  AppendCallSlot(request, call);
  AppendRequestTail(request);
  std::array<uint8_t, kSamReplySize> reply;
  reply.fill(' ');
  SendDataRequest(client, request, reply.data(), reply.size());
  if (reply[0] == 0x00) {
    new_call = TrimBlanks(AreaText(reply.data(), kNewCallOffset, kCallLength));
    client.sam.SamNewCallFound = true;
  } else {
    new_call.clear();
    client.sam.SamNewCallFound = false;
  }
}

void SamFindOldCall(const SamClient& client, const std::string& call, std::string& old_call) {
  Bytes request{kFunctionOldCall, 0, 0, 0};
  Append(request, "10");
  AppendCallSlot(request, call);
  AppendRequestTail(request);
  std::array<uint8_t, kSamReplySize> reply;
  reply.fill(' ');
  SendDataRequest(client, request, reply.data(), reply.size());
  if (reply[0] == 0x00) old_call = TrimBlanks(AreaText(reply.data(), kOldCallOffset, kCallLength));
  else old_call.clear();
}

void SamLookupCall(const SamClient& client, const std::string& call, SamLookupReply& reply) {
  Bytes request{kFunctionLookup, 0, 0, 0, 0, 0x3F};
  Append(request, call);
  AppendRepeated(request, 500, ' ');
  AppendRepeated(request, 1, 0x00);
  reply.fill(' ');
  SendDataRequest(client, request, reply.data(), reply.size());
}

void SamFindCounty(const SamClient& client, const std::string& zip, bool& found, std::string& county) {
  Bytes request{kFunctionCounty, 0, 0, 0};
  Append(request, std::string_view(zip).substr(0, 5));
  AppendRepeated(request, 4, 0x00);
  AppendRequestTail(request);
  std::array<uint8_t, kSamReplySize> reply;
  reply.fill(' ');
  SendDataRequest(client, request, reply.data(), reply.size());
  found = reply[0] == 0x00;
  county.clear();
  if (!found) return;
  // The name ends in its 00h terminator; that last character becomes a blank.
  std::string text = TrimTrailingBlanks(AreaText(reply.data(), kCountyOffset, reply.size() - kCountyOffset));
  if (text.empty()) return;
  text.back() = ' ';
  county = text;
}

}  // namespace kveldor
