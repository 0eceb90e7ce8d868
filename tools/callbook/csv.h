// A small CSV reader for the callbook tool's input files: comma-separated
// fields, optionally in double quotes ("" stands for one quote inside them),
// one record per line (LF or CR LF), blanks around fields removed, blank
// lines skipped. The first line is a header that must name the expected
// columns in order.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kveldor::callbook_tool {

struct CsvRow {
  int line = 0;  // 1-based line number in the file
  std::vector<std::string> fields;
};

// A fault in an input file, with the line it was found on (0: the file).
class InputError : public std::runtime_error {
 public:
  InputError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// Splits text into rows after checking the header against columns (compared
// without regard to letter case). Every row must have as many fields as there
// are columns.
std::vector<CsvRow> ParseCsv(const std::string& text, const std::vector<std::string>& columns);

}  // namespace kveldor::callbook_tool
