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
}

}  // namespace kveldor
