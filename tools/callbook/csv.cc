/*
 * Splits CSV text into trimmed fields, each row with the number of its line. ParseCsv cuts the
 * text into lines, passes those that are not blank to SplitLine, checks the first of them as the
 * header and holds the rest to the same number of fields. Lines are cut before quotes are looked
 * at, so a quoted field cannot span two lines.
 */
#include "tools/callbook/csv.h"

#include "common/text.h"

namespace kveldor::callbook_tool {

namespace {

// Each pass of the outer loop takes one field and ends on a comma or at the end of the line. A
// last comma therefore yields one more, empty field.
std::vector<std::string> SplitLine(const std::string& line, int number) {
  std::vector<std::string> fields;
  std::string field;
  size_t i = 0;
  while (true) {
    while (i < line.size() && line[i] == ' ') ++i;
    field.clear();
    if (i < line.size() && line[i] == '"') {
      ++i;
      while (true) {
        if (i >= line.size()) throw InputError(number, "a quoted field is not closed");
        if (line[i] == '"') {
          // Must be tried before the quote is taken as the closing one.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      while (i < line.size() && line[i] == ' ') ++i;
      if (i < line.size() && line[i] != ',') throw InputError(number, "text follows a quoted field");
    } else {
      size_t end = line.find(',', i);
      if (end == std::string::npos) end = line.size();
      field = line.substr(i, end - i);
      if (field.find('"') != std::string::npos) throw InputError(number, "a quote inside an unquoted field");
      i = end;
    }
    // Quoted fields are trimmed too: quotes protect commas, not outer blanks.
    fields.push_back(TrimBlanks(field));
    if (i >= line.size()) break;
    ++i;  // the comma
  }
  return fields;
}

}  // namespace

std::vector<CsvRow> ParseCsv(const std::string& text, const std::vector<std::string>& columns) {
  std::vector<CsvRow> rows;
  bool header_seen = false;
  size_t start = 0;
  // Left in place, the mark would become part of the first column name and fail the header check.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;  // a byte-order mark
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (TrimBlanks(line).empty()) continue;
    std::vector<std::string> fields = SplitLine(line, number);
    if (!header_seen) {
      header_seen = true;
      bool matches = fields.size() == columns.size();
      // Runs only when both sizes agree, so columns[i] stays in range.
      for (size_t i = 0; matches && i < fields.size(); ++i) matches = UpperCase(fields[i]) == UpperCase(columns[i]);
      if (!matches) {
        std::string expected;
        for (const std::string& column : columns) expected += (expected.empty() ? "" : ",") + column;
        throw InputError(number, "the header line must be: " + expected);
      }
      continue;
    }
    if (fields.size() != columns.size())
      throw InputError(
          number, "expected " + std::to_string(columns.size()) + " fields, found " + std::to_string(fields.size()));
    rows.push_back(CsvRow{number, fields});
  }
  if (!header_seen) throw InputError(0, "the file is empty: it needs at least its header line");
  return rows;
}

}  // namespace kveldor::callbook_tool
