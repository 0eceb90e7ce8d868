// What the BBS adapters' fuzz targets check of every text they hand on: each
// line ended by CR LF (no lone CR or LF that a reader would take as a line
// end of its own), and no Ctrl-Z, which ends a file for the server and a
// message for the BBS.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/message_format.h"
#include "tests/support/fuzz_support.h"

namespace kveldor::fuzz {

// The lines of text, which must be CR LF lines without Ctrl-Z; what names the text.
inline std::vector<std::string> CrLfLines(std::string_view text, const std::string& what) {
  if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") Fail(what + " does not end in CR LF");
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
      Fail(what + " holds a lone CR: " + Printable(text));
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) Fail(what + " holds a lone LF: " + Printable(text));
  }
  if (text.find('\x1a') != std::string_view::npos) Fail(what + " holds a Ctrl-Z: " + Printable(text));
  return SplitImportLines(text);
}

}  // namespace kveldor::fuzz
