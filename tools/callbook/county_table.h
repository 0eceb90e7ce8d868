// ZIP-to-county tables for the callbook. Two forms are read, one line each:
// - the form of Debian's cqrlog-data (/usr/share/cqrlog/zipcodes/usa-ca.txt):
//   three header lines (the first without a ';'), then ZIP;ST,County;lon;lat
//   (a trailing '*' on the county marks an independent city and is dropped);
// - a plain ZIP;County form for other sources.
// ZIP codes are five digits; blank lines are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/callbook/uls_dump.h"

namespace kveldor::callbook_tool {

class CountyTableReader {
 public:
  // One line without its line end; a line that cannot be used is added to
  // problems with its file and line, and skipped.
  void AddLine(std::string_view line, const std::string& file, int64_t number, ImportProblems& problems);
  // Pairs of ZIP code and county name, sorted by ZIP code.
  std::vector<std::pair<std::string, std::string>> Finish();

 private:
  bool header_ = false;  // the file starts with the three header lines
  std::vector<std::pair<std::string, std::string>> counties_;
  std::unordered_map<std::string, int64_t> lines_;  // the line each ZIP code came from
};

// Reads the table at path with progress.
std::vector<std::pair<std::string, std::string>> ReadCountyTable(const std::string& path, Progress& progress,
                                                                 ImportProblems& problems);

}  // namespace kveldor::callbook_tool
