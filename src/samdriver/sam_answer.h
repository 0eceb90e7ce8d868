// How the resident driver lays its answers out in a reply area. Every write
// is clipped to the area's size: a reply shorter than the layout gets the
// part that fits and nothing beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/services.h"
#include "samdriver/callbook_record.h"

namespace kveldor {

inline constexpr uint8_t kSamStatusFound = 0x00;
inline constexpr uint8_t kSamStatusNotFound = 0x01;

// Bytes at offset, as far as the area reaches.
void PutBytes(ByteArea area, size_t offset, std::string_view bytes);

// Status byte at offset 0.
void AnswerStatus(ByteArea area, uint8_t status);
// 03h: the edition text at offsets 3 to 13.
void AnswerEdition(ByteArea area, const std::string& edition);
// 16h: the capability byte at offset 4.
void AnswerCapabilities(ByteArea area, uint8_t capabilities);
// 04h: the record at offsets 40 to 161 (call, class, names, address, dates,
// edit mark), each text in its slot ended by 00h.
void AnswerRecord(ByteArea area, const CallbookRecord& record);
// 17h: the new call at offsets 4 to 9; 18h: the old call at 8 to 13.
void AnswerNewCall(ByteArea area, const std::string& new_call);
void AnswerOldCall(ByteArea area, const std::string& old_call);
// 15h: the county name from offset 4, ended by 00h (nothing for an empty name).
void AnswerCounty(ByteArea area, const std::string& county);

}  // namespace kveldor
