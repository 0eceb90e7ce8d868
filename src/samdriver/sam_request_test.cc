#include "samdriver/sam_request.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kveldor {
namespace {

using namespace std::string_literals;

struct Case {
  std::string bytes;
  SamRequestKind kind;
  std::string key;
};

TEST(SamRequestTest, ParsesEachFunctionAndRefusesMalformedHeads) {
  const std::string tail = "\0"s + std::string(50, ' ') + "\0"s;
  const Case cases[] = {
      {"\x02", SamRequestKind::kPrepare, ""},
      {"\x03", SamRequestKind::kEdition, ""},
      {"\x16"
       "extra",
       SamRequestKind::kCapabilities, ""},
      // 04h: the call runs up to the blanks that follow it.
      {"\x04\0\0\0\0\x3F"s + "N0CALL" + std::string(500, ' ') + "\0"s, SamRequestKind::kLookup, "N0CALL"},
      {"\x04\0\0\0\0\x3F"s + "kb9xyz" + std::string(500, ' ') + "\0"s, SamRequestKind::kLookup, "KB9XYZ"},
      {"\x04\0\0\0\0\x3F"s + "W1AWXYZQ", SamRequestKind::kLookup, "W1AWXYZQ"},  // no blanks, ends with the area
      {"\x04\0\0\0\0\x3F"s + "W1AW\0junk"s, SamRequestKind::kLookup, "W1AW"},
      {"\x04\0\0\0\0\x3F"s, SamRequestKind::kLookup, ""},
      {"\x04\0\0\0\0"s, SamRequestKind::kInvalid, ""},  // short of its head
      {"\x04\0\0\0\0\x20W1AW"s, SamRequestKind::kInvalid, ""},
      // 17h and 18h: a call slot of at most six bytes, 00h-padded.
      {"\x17\0\0\0"s + "WB6OLD" + tail, SamRequestKind::kNewCall, "WB6OLD"},
      {"\x17\0\0\0"s + "W1AW\0\0"s + tail, SamRequestKind::kNewCall, "W1AW"},
      {"\x17\0\0\0"s + "WB6OLDXYZ", SamRequestKind::kNewCall, "WB6OLD"},  // no terminator: cut at six
      {"\x17\0\0\0"s + "K\0\0\0\0"s + tail, SamRequestKind::kNewCall, "K"},
      {"\x17\0\0\0"s + "wb6"s, SamRequestKind::kNewCall, "WB6"},  // the area ends inside the slot
      {"\x17\0\0\0"s, SamRequestKind::kNewCall, ""},
      {"\x17\0\0"s, SamRequestKind::kInvalid, ""},
      {"\x17\0X\0"s + "WB6OLD", SamRequestKind::kInvalid, ""},
      {"\x18\0\0\0"
       "10"s +
           "WA6ABC" + tail,
       SamRequestKind::kOldCall, "WA6ABC"},
      {"\x18\0\0\0"
       "10"s +
           "WA6ABCDE",
       SamRequestKind::kOldCall, "WA6ABC"},
      {"\x18\0\0\0"
       "1"s,
       SamRequestKind::kInvalid, ""},
      {"\x18\0\0\0"
       "11"s +
           "WA6ABC",
       SamRequestKind::kInvalid, ""},
      // 15h: up to five ZIP characters, ended by the 00h bytes.
      {"\x15\0\0\0"s + "62701\0\0\0\0"s + tail, SamRequestKind::kCounty, "62701"},
      {"\x15\0\0\0"s + "123\0\0\0\0"s + tail, SamRequestKind::kCounty, "123"},
      {"\x15\0\0\0"s + "1234 \0\0\0\0"s + tail, SamRequestKind::kCounty, "1234"},
      {"\x15\0\0\0"s + "627019999", SamRequestKind::kCounty, "62701"},
      {"\x15\0\0\0"s + "62", SamRequestKind::kCounty, "62"},
      {"\x15\0"s, SamRequestKind::kInvalid, ""},
      {"\x05", SamRequestKind::kInvalid, ""},
      {"\xFF\0\0\0"s, SamRequestKind::kInvalid, ""},
      {"", SamRequestKind::kInvalid, ""},
  };
  for (const Case& c : cases) {
    SamRequest request = ParseSamRequest(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(request.kind, c.kind) << testing::PrintToString(c.bytes);
    EXPECT_EQ(request.key, c.key) << testing::PrintToString(c.bytes);
  }
}

TEST(SamRequestTest, NullAreaIsInvalid) {
  EXPECT_EQ(ParseSamRequest(nullptr, 0).kind, SamRequestKind::kInvalid);
  EXPECT_EQ(ParseSamRequest(nullptr, 600).kind, SamRequestKind::kInvalid);
}

// Random areas, each of exactly its own size, so that a sanitizer build
// catches any read past the end; keys stay within what the kinds allow.
TEST(SamRequestTest, RandomAreasStayWithinBounds) {
  std::mt19937 random(20260612);
  const uint8_t codes[] = {0x02, 0x03, 0x04, 0x15, 0x16, 0x17, 0x18, 0x00, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    size_t size = random() % 24;
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
    if (size > 0) bytes[0] = codes[random() % std::size(codes)];
    if (size > 3 && random() % 2) bytes[1] = bytes[2] = bytes[3] = 0;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size > 0 ? size : 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    SamRequest request = ParseSamRequest(exact.get(), size);
    EXPECT_LE(request.key.size(), size);
    if (request.kind == SamRequestKind::kNewCall || request.kind == SamRequestKind::kOldCall) {
      EXPECT_LE(request.key.size(), 6u);
    }
    if (request.kind == SamRequestKind::kCounty) {
      EXPECT_LE(request.key.size(), 5u);
    }
    EXPECT_EQ(request.key.find('\0'), std::string::npos);
  }
}

}  // namespace
}  // namespace kveldor
