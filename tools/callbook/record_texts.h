// The texts of an import fitted to the slots of a callbook record: fields
// cleaned of control bytes, cut without splitting a UTF-8 character, a
// club's name spread over the two name slots.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "callbook/sam_layout.h"

namespace kveldor::callbook_tool {

// Lengths the callbook record holds.
using sam_layout::kCityLength, sam_layout::kFirstNameLength, sam_layout::kLastNameLength, sam_layout::kStateLength,
    sam_layout::kStreetLength, sam_layout::kZipLength;

// A field as text: control bytes made blanks, blanks at the ends removed.
std::string Clean(std::string_view field);

// Text cut to at most length bytes (never inside a UTF-8 character), without
// a blank left at its end.
std::string Cut(std::string text, size_t length);

// Text cut to at most length bytes at a blank between words where there is one.
std::string CutAtWord(const std::string& text, size_t length);

// A club's name in the name slots: whole in the last name when it fits;
// otherwise its first words (up to 11 bytes) go to the first name so that
// the reply's name line, first name and last name joined, shows as much of
// it as the slots hold.
void SplitEntityName(const std::string& name, std::string& first, std::string& last);

}  // namespace kveldor::callbook_tool
