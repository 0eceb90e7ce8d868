// Ages of white-pages records: days between a record's YYMMDD date and now,
// and which records expire.
#pragma once

#include <cstdint>
#include <string>

#include "tools/wp/wp_entry.h"

namespace kveldor::wp {

// Days from the date to the day of now (UTC); -1 when the date is not a
// readable YYMMDD.
long AgeInDays(const std::string& yymmdd, int64_t now);

// The days a record of this type stays without an update: guessed for G and
// I, user for U and for no known type.
long PeriodOf(char type, long guessed, long user);

// True when the record's last update is more than its period ago. A record
// without a readable date never expires: its age cannot be told.
bool IsExpired(const WpEntry& entry, int64_t now, long guessed, long user);

}  // namespace kveldor::wp
