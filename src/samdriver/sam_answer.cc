#include "samdriver/sam_answer.h"

#include <algorithm>
#include <cstring>

#include "callbook/sam_layout.h"
#include "common/text.h"

namespace kveldor {

namespace {

using namespace sam_layout;
// The driver writes the ZIP code in the slot's bytes before the birth year.
constexpr TextSlot kZipSlot{kZip.offset, kBirthYear.offset - kZip.offset};

// Text cut to leave room for its terminator, the rest of the slot 00h.
void PutSlot(ByteArea area, TextSlot slot, const std::string& text) {
  // A slot needs a length of at least 1, or the subtraction wraps. A 21-byte slot keeps 20
  // characters and one 00h.
  std::string bytes = text.substr(0, slot.length - 1);
  bytes.resize(slot.length, '\0');
  PutBytes(area, slot.offset, bytes);
}

void PutByte(ByteArea area, size_t offset, int value) {
  // Out-of-range values go to the nearest limit instead of wrapping: 300 becomes 255 and -1
  // becomes 0.
  char byte = static_cast<char>(static_cast<uint8_t>(std::clamp(value, 0, 255)));
  PutBytes(area, offset, std::string_view(&byte, 1));
}

void PutInt16(ByteArea area, size_t offset, int value) {
  uint16_t word = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(value, -32768, 32767)));
  // Low byte first: -40000 is limited to -32768, or 8000h, and stored as 00h 80h.
  char bytes[2] = {static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
  PutBytes(area, offset, std::string_view(bytes, 2));
}

// A one-character field; a blank when there is none.
char SingleCharacter(const std::string& text) { return text.empty() ? ' ' : text[0]; }

}  // namespace

void PutBytes(ByteArea area, size_t offset, std::string_view bytes) {
  // Testing the offset first keeps area.size - offset from wrapping below.
  if (!area.data || offset >= area.size) return;
  size_t count = std::min(bytes.size(), area.size - offset);
  std::memcpy(area.data + offset, bytes.data(), count);
}

void AnswerStatus(ByteArea area, uint8_t status) { PutByte(area, 0, status); }

void AnswerEdition(ByteArea area, const std::string& edition) {
  AnswerStatus(area, kSamStatusFound);
  PutBytes(area, kEditionOffset, FitTo(edition, kEditionLength));
}

void AnswerCapabilities(ByteArea area, uint8_t capabilities) {
  AnswerStatus(area, kSamStatusFound);
  PutByte(area, kCapabilityOffset, capabilities);
}

void AnswerRecord(ByteArea area, const CallbookRecord& r) {
  AnswerStatus(area, kSamStatusFound);
  // The whole record span starts as 00h, so every gap between fields is one.
  PutBytes(area, kRecordOffset, std::string(kRecordEnd - kRecordOffset, '\0'));
  PutSlot(area, kRecordCall, r.call.substr(0, kCallLength));
  if (r.class_text.empty()) {
    PutByte(area, kClassOffset, static_cast<uint8_t>(SingleCharacter(r.licence_class)));
  } else {
    PutByte(area, kClassOffset, kClassTextMark);
    PutSlot(area, kClassText, r.class_text);
  }
  PutSlot(area, kLastName, r.last_name);
  PutSlot(area, kFirstName, r.first_name);
  PutByte(area, kMiddleInitialOffset, static_cast<uint8_t>(SingleCharacter(r.middle_initial)));
  PutSlot(area, kStreet, r.street);
  PutSlot(area, kCity, r.city);
  PutSlot(area, kState, r.state);
  if (r.dates_known) {
    PutSlot(area, kZipSlot, r.zip);
    int year = ((r.birth_year % 100) + 100) % 100;
    char digits[2] = {static_cast<char>('0' + year / 10), static_cast<char>('0' + year % 10)};
    PutBytes(area, kBirthYear.offset, std::string_view(digits, 2));
  } else {
    // No birth year: its bytes stay 00h, the first of them ending a ZIP
    // code that fills all six bytes before it.
    PutSlot(area, TextSlot{kZip.offset, kZipSlot.length + 1}, r.zip);
  }
  PutInt16(area, kBirthDayOffset, r.birth_day);
  PutInt16(area, kExpiryDayOffset, r.expiry_day);
  PutByte(area, kExpiryYearOffset, r.expiry_year);
  PutInt16(area, kFirstDayOffset, r.first_day);
  PutByte(area, kFirstYearOffset, r.first_year);
  PutByte(area, kEditMarkOffset, r.edit_mark);
}

void AnswerNewCall(ByteArea area, const std::string& new_call) {
  AnswerStatus(area, kSamStatusFound);
  PutBytes(area, kNewCallOffset, FitTo(new_call, kCallLength));
}

void AnswerOldCall(ByteArea area, const std::string& old_call) {
  AnswerStatus(area, kSamStatusFound);
  PutBytes(area, kOldCallOffset, FitTo(old_call, kCallLength));
}

void AnswerCounty(ByteArea area, const std::string& county) {
  AnswerStatus(area, kSamStatusFound);
  std::string name = TrimBlanks(county);
  // This also keeps the length below from wrapping. With the name at offset 4, a 10-byte area
  // takes five characters and 00h, so Santa Cruz becomes Santa.
  if (name.empty() || area.size <= kCountyOffset) return;
  // The name and its terminator must fit in what is left of the area.
  name = name.substr(0, area.size - kCountyOffset - 1);
  name += '\0';
  PutBytes(area, kCountyOffset, name);
}

}  // namespace kveldor
