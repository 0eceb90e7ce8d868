// A scripted callbook driver for tests: it records every interrupt call (the
// registers, the request bytes and the reply area as they arrived) and answers
// the installation check and each function code as the test tells it.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "callbook/sam_access.h"
#include "tests/support/test_platform.h"

namespace kveldor::samtest {

struct DriverCall {
  Registers registers;  // as sent
  std::vector<uint8_t> request;
  std::vector<uint8_t> reply_on_entry;
  const uint8_t* reply_data = nullptr;
  size_t reply_size = 0;
  bool request_null = false;
};

// Writes bytes into an area at offset; the test's own answers stay in bounds.
inline void Put(ByteArea area, size_t offset, std::string_view bytes) {
  ASSERT_LE(offset + bytes.size(), area.size);
  std::memcpy(area.data + offset, bytes.data(), bytes.size());
}

inline std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

class ScriptedSam {
 public:
  using Answer = std::function<void(const std::vector<uint8_t>& request, ByteArea reply)>;

  explicit ScriptedSam(TestPlatform& platform) {
    platform.interrupt.Set([this](Registers& r, ByteArea request, ByteArea reply) { Handle(r, request, reply); });
  }

  // AX after the installation check; 9900h is a machine where nothing answers.
  uint16_t install_answer = 0x9901;
  std::map<uint8_t, Answer> answers;
  std::vector<DriverCall> calls;

  std::vector<uint8_t> FunctionCodes() const {
    std::vector<uint8_t> codes;
    for (const DriverCall& call : calls) codes.push_back(call.request.empty() ? 0xFF : call.request[0]);
    return codes;
  }
  const DriverCall* Find(uint8_t code) const {
    for (const DriverCall& call : calls)
      if (!call.request.empty() && call.request[0] == code) return &call;
    return nullptr;
  }

 private:
  void Handle(Registers& registers, ByteArea request, ByteArea reply) {
    DriverCall call;
    call.registers = registers;
    call.request_null = request.data == nullptr;
    if (request.data) call.request.assign(request.data, request.data + request.size);
    if (reply.data) call.reply_on_entry.assign(reply.data, reply.data + reply.size);
    call.reply_data = reply.data;
    call.reply_size = reply.size;
    calls.push_back(call);
    if (request.size == 0) {
      registers.ax = install_answer;
      return;
    }
    auto it = answers.find(request.data[0]);
    if (it != answers.end()) it->second(calls.back().request, reply);
  }
};

// A callbook record laid out where the lookup reply carries it; text fields
// are written with their 00h terminator unless raw is used.
struct RecordReply {
  RecordReply() { bytes.fill(' '); }
  RecordReply& Text(size_t offset, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) bytes.at(offset + i) = static_cast<uint8_t>(text[i]);
    bytes.at(offset + text.size()) = 0;
    return *this;
  }
  RecordReply& Raw(size_t offset, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) bytes.at(offset + i) = static_cast<uint8_t>(text[i]);
    return *this;
  }
  RecordReply& Byte(size_t offset, uint8_t value) {
    bytes.at(offset) = value;
    return *this;
  }
  RecordReply& Int16(size_t offset, int16_t value) {
    bytes.at(offset) = static_cast<uint8_t>(value & 0xFF);
    bytes.at(offset + 1) = static_cast<uint8_t>((static_cast<uint16_t>(value) >> 8) & 0xFF);
    return *this;
  }
  SamLookupReply bytes;
};

// A full record: N0CALL, Technician JOHN Q DOE of Springfield, born on day
// 71 of 1950, first licensed on day 32 of 1985, expiring on day 60 of 2005.
inline RecordReply StandardRecord(std::string_view call = "N0CALL") {
  RecordReply record;
  record.Text(40, call)
      .Byte(47, 'T')
      .Text(49, "DOE")
      .Text(70, "JOHN")
      .Byte(82, 'Q')
      .Text(84, "1 MAIN ST")
      .Text(120, "SPRINGFIELD")
      .Text(141, "IL")
      .Text(144, "62701")
      .Raw(150, "50")
      .Byte(152, 0)
      .Int16(153, 71)
      .Int16(155, 60)
      .Byte(157, 5)
      .Int16(158, 32)
      .Byte(160, 85)
      .Byte(161, 0);
  return record;
}

// Answers the lookup with the given record whatever call is asked for.
inline ScriptedSam::Answer LookupAnswer(const RecordReply& record) {
  return [record](const std::vector<uint8_t>&, ByteArea reply) {
    ASSERT_EQ(reply.size, kSamLookupReplySize);
    std::memcpy(reply.data, record.bytes.data(), record.bytes.size());
  };
}

// A status byte and text at an offset of a 100-byte reply.
inline ScriptedSam::Answer StatusAnswer(uint8_t status, size_t offset = 0, std::string text = "") {
  return [status, offset, text](const std::vector<uint8_t>&, ByteArea reply) {
    ASSERT_EQ(reply.size, kSamReplySize);
    reply.data[0] = status;
    Put(reply, offset, text);
  };
}

}  // namespace kveldor::samtest
