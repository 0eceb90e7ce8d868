#include "whitepages/wp_record.h"

#include "common/text.h"

namespace kveldor {
namespace {

// Value after the first occurrence of tag, up to the next space.
std::string WordAfter(const std::string& record, const char* tag) {
  size_t at = record.find(tag);
  if (at == std::string::npos) return {};
  size_t start = at + 2;
  size_t end = record.find(' ', start);
  if (end == std::string::npos) end = record.size();
  return record.substr(start, end - start);
}

// A CR or LF inside a value would start a new line in the reply, where a BBS
// could read it as an end line and a message head of its own: it is written
// as a blank. Line ends that only end the value stay as the record has them.
std::string OnOneLine(std::string value) {
  const size_t last = value.find_last_not_of("\r\n");
  if (last == std::string::npos) return value;
  for (size_t i = 0; i < last; ++i)
    if (value[i] == '\r' || value[i] == '\n') value[i] = ' ';
  return value;
}

}  // namespace

void TakeRecordApart(const std::string& record, WpRecord& fields) {
  fields = WpRecord{};
  fields.Call = WordAfter(record, "C~");
  fields.HomeBbs = WordAfter(record, "Q~");
  fields.LastOn = TrimTrailingControls(WordAfter(record, "O~"));
  fields.Expires = TrimTrailingControls(WordAfter(record, "E~"));
  fields.Name = TrimTrailingControls(WordAfter(record, "N~"));
  fields.Zip = TrimTrailingControls(WordAfter(record, "Z~"));
  size_t location = record.find("L~");
  if (location != std::string::npos) fields.Location = TrimTrailingControls(record.substr(location + 2));
  for (std::string* value :
       {&fields.Call, &fields.HomeBbs, &fields.LastOn, &fields.Expires, &fields.Name, &fields.Zip, &fields.Location})
    *value = OnOneLine(std::move(*value));
}

}  // namespace kveldor
