// The byte layout both sides of the callbook driver interface agree on: the
// function codes of the data requests, where the replies carry their answers,
// and where the fields of a callbook record lie in the call-sign lookup reply.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kveldor::sam_layout {

inline constexpr uint8_t kFunctionPrepare = 0x02;
inline constexpr uint8_t kFunctionEdition = 0x03;
inline constexpr uint8_t kFunctionLookup = 0x04;
inline constexpr uint8_t kFunctionCounty = 0x15;
inline constexpr uint8_t kFunctionCapabilities = 0x16;
inline constexpr uint8_t kFunctionNewCall = 0x17;
inline constexpr uint8_t kFunctionOldCall = 0x18;

// Replies to the data requests.
inline constexpr size_t kEditionOffset = 3;
inline constexpr size_t kEditionLength = 11;
inline constexpr size_t kCapabilityOffset = 4;
inline constexpr size_t kNewCallOffset = 4;
inline constexpr size_t kOldCallOffset = 8;
inline constexpr size_t kCallLength = 6;  // new and old calls, and the request's call slot
inline constexpr size_t kCountyOffset = 4;

// The callbook record in the lookup reply. A text slot holds its text ended by 00h.
struct TextSlot {
  size_t offset, length;
};
inline constexpr size_t kRecordOffset = 40;
inline constexpr size_t kRecordEnd = 162;
inline constexpr TextSlot kRecordCall{40, 7};
inline constexpr size_t kClassOffset = 47;
inline constexpr TextSlot kLastName{49, 21};
inline constexpr TextSlot kFirstName{70, 12};
inline constexpr size_t kMiddleInitialOffset = 82;
inline constexpr TextSlot kStreet{84, 36};
inline constexpr TextSlot kCity{120, 21};
inline constexpr TextSlot kState{141, 3};
inline constexpr TextSlot kZip{144, 7};  // read up to and including the first birth-year digit
inline constexpr TextSlot kBirthYear{150, 2};
inline constexpr size_t kBirthDayOffset = 153;
inline constexpr size_t kExpiryDayOffset = 155;
inline constexpr size_t kExpiryYearOffset = 157;
// The expiry year byte holds the year's last two digits, and the years it can
// name run from kFirstExpiryYear (93 is 1993) to kLastExpiryYear (92 is 2092).
inline constexpr int kFirstExpiryYear = 1993;
inline constexpr int kLastExpiryYear = kFirstExpiryYear + 99;
inline constexpr size_t kFirstDayOffset = 158;
inline constexpr size_t kFirstYearOffset = 160;
inline constexpr size_t kEditMarkOffset = 161;

// A record's class given as text rather than as a letter (the qualifications
// of a Canadian record): the class byte is kClassTextMark and the text lies
// behind the record, ended by 00h. The report shows it as the class.
inline constexpr uint8_t kClassTextMark = 0x01;
inline constexpr TextSlot kClassText{162, 64};

// The longest text each field of a record holds: its slot less the 00h that
// ends it. A ZIP code ends before the birth year; a record without dates
// has no birth year, and its ZIP code (a Canadian postal code) takes the
// byte before it too.
inline constexpr size_t TextLength(TextSlot slot) { return slot.length - 1; }
inline constexpr size_t kLastNameLength = TextLength(kLastName);
inline constexpr size_t kFirstNameLength = TextLength(kFirstName);
inline constexpr size_t kStreetLength = TextLength(kStreet);
inline constexpr size_t kCityLength = TextLength(kCity);
inline constexpr size_t kStateLength = TextLength(kState);
inline constexpr size_t kZipLength = kBirthYear.offset - kZip.offset - 1;
inline constexpr size_t kUndatedZipLength = kZipLength + 1;
inline constexpr size_t kClassTextLength = TextLength(kClassText);

}  // namespace kveldor::sam_layout
