// Makes and changes a callbook file, one record list or setting at a time.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "samdriver/callbook_record.h"

namespace kveldor {

// Each change builds the whole new callbook beside the file and renames it
// over the old one (CallbookReplacement), so a failure or a kill at any
// point leaves the old callbook or the new one, and a server reading the old
// one is never waited for. Failures throw CallbookError with a text for the
// sysop.
class CallbookWriter {
 public:
  // Creates a new, empty callbook (edition " local     ", capabilities 0Fh);
  // refuses to overwrite an existing file.
  static void Create(const std::string& path);

  explicit CallbookWriter(const std::string& path);  // an existing callbook

  void ReplaceRecords(const std::vector<CallbookRecord>& records);
  // Pairs of old call, new call.
  void ReplaceCrossReference(const std::vector<std::pair<std::string, std::string>>& pairs);
  // Pairs of ZIP code, county name.
  void ReplaceCounties(const std::vector<std::pair<std::string, std::string>>& counties);
  void SetEdition(const std::string& text);  // up to 11 characters, filled out with blanks
  void SetCapabilities(int value);           // 0 to 255

 private:
  // A new callbook with the parts named in kept copied from the old one,
  // then filled by change.
  template <typename Change>
  void Rebuild(unsigned kept, const Change& change);
  std::string path_;
};

}  // namespace kveldor
