// The three input files of the callbook tool, turned into what the callbook
// database stores. Each reader checks every line and throws InputError naming
// the first line that cannot be stored.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "samdriver/callbook_record.h"

namespace kveldor::callbook_tool {

// records.csv:
// call,class,last_name,first_name,middle_initial,street,city,state,zip,born,first_licensed,expires,edit_mark
std::vector<CallbookRecord> ReadRecordsCsv(const std::string& text);
// xref.csv: old_call,new_call
std::vector<std::pair<std::string, std::string>> ReadCrossReferenceCsv(const std::string& text);
// counties.csv: zip,county
std::vector<std::pair<std::string, std::string>> ReadCountiesCsv(const std::string& text);

// A date YYYY-MM-DD as year and day of the year; false when it is no date.
bool ParseIsoDate(const std::string& text, int& year, int& day_of_year);

}  // namespace kveldor::callbook_tool
