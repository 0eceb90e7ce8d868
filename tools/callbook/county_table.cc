#include "tools/callbook/county_table.h"

#include <algorithm>
#include <filesystem>

#include "common/text.h"

namespace kveldor::callbook_tool {

namespace {

constexpr int64_t kHeaderLines = 3;

bool IsZip(const std::string& zip) { return zip.size() == 5 && std::all_of(zip.begin(), zip.end(), IsDigit); }

}  // namespace

void CountyTableReader::AddLine(std::string_view line, const std::string& file, int64_t number,
                                ImportProblems& problems) {
  if (number == 1 && line.find(';') == std::string_view::npos) header_ = true;
  if (header_ && number <= kHeaderLines) return;
  std::string text = TrimBlanks(line);
  if (text.empty()) return;

  size_t semicolon = text.find(';');
  if (semicolon == std::string::npos) return problems.Add(file, number, "expected ZIP;County or ZIP;ST,County;lon;lat");
  std::string zip = TrimBlanks(text.substr(0, semicolon));
  std::string rest = text.substr(semicolon + 1);
  std::string county;
  // A second ';' tells the long form from the plain one.
  size_t next = rest.find(';');
  if (next != std::string::npos) {
    // ZIP;ST,County;lon;lat. Some lines of the table run the county into the
    // longitude with a comma (26003;WV,OH,-80.686800;40.071472), so the name
    // ends at the next ',' or ';'.
    size_t comma = rest.find(',');
    if (comma == std::string::npos || comma > next) return problems.Add(file, number, "expected ZIP;ST,County;lon;lat");
    // For WV,OH,-80.686800;40.071472 comma is 2 and the next mark is at 5, so the length is 5 - 2
    // - 1 = 2 and the county is OH. The search always finds a mark, as the ';' at next lies beyond
    // comma.
    county = rest.substr(comma + 1, rest.find_first_of(",;", comma + 1) - comma - 1);
    county = TrimBlanks(county);
    if (!county.empty() && county.back() == '*') county = TrimBlanks(county.substr(0, county.size() - 1));
  } else {
    county = TrimBlanks(rest);
  }
  if (!IsZip(zip)) return problems.Add(file, number, "the ZIP code is not five digits");
  if (county.empty()) return problems.Add(file, number, "the county is empty");
  if (county.size() > kMaxCountyLength)
    return problems.Add(file, number, "the county is longer than " + std::to_string(kMaxCountyLength) + " characters");
  // char may be signed; without the cast, the bytes of accented UTF-8 letters would be negative
  // and count as control characters.
  if (std::any_of(county.begin(), county.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }))
    return problems.Add(file, number, "the county holds a control character");
  // Comes after the other checks, so a refused line does not claim its ZIP code. The first good
  // line wins.
  auto [earlier, added] = lines_.emplace(zip, number);
  if (!added) return problems.Add(file, number, "the ZIP code is already on line " + std::to_string(earlier->second));
  counties_.emplace_back(zip, county);
}

std::vector<std::pair<std::string, std::string>> CountyTableReader::Finish() {
  // header_ is not reset here; ReadCountyTable makes a new reader for each file.
  std::vector<std::pair<std::string, std::string>> result = std::move(counties_);
  std::sort(result.begin(), result.end());
  counties_.clear();
  lines_.clear();
  return result;
}

std::vector<std::pair<std::string, std::string>> ReadCountyTable(const std::string& path, Progress& progress,
                                                                 ImportProblems& problems) {
  std::error_code error;
  // With the error code, a failure to get the size does not throw; progress is then given 0.
  uint64_t size = std::filesystem::file_size(path, error);
  progress.Start(std::filesystem::path(path).filename().string(), error ? 0 : size);
  CountyTableReader reader;
  int64_t rows = ForEachLine(
      path, progress, [&](std::string_view line, int64_t number) { reader.AddLine(line, path, number, problems); });
  int64_t bad = problems.CountIn(path);
  progress.Finish(static_cast<uint64_t>(rows), bad == 0 ? std::string() : Grouped(bad) + " bad");
  return reader.Finish();
}

}  // namespace kveldor::callbook_tool
