/*
 * Turns raw text into lines and lines into messages by plain tests on characters. SplitImportFile
 * builds on the rest: SplitTextLines cuts the text, IsBbsMessageHead opens a message,
 * IsImportEndLine closes it, and the stricter head and end-line tests supply the problems it
 * lists. IsTornImportTail judges a tail by its raw bytes instead, because splitting would lose
 * which line ends were used. Nothing is kept between calls.
 */
#include "common/message_format.h"

#include <algorithm>

#include "common/text.h"

namespace kveldor {

// A line end closes the line before it and opens none, so "a\r\n" is one line and an empty text
// has no lines.
std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    // An LF is skipped only directly after a CR. In "a\n\rb" the two are separate line ends, which
    // gives "a", an empty line and "b".
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

std::string_view WithoutLineEndCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// A CR counts as part of the line end only directly before the LF: "c\rd\r\r\n" gives "c\rd\r". A
// last line without LF keeps its CR as well.
std::vector<std::string> SplitImportLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(WithoutLineEndCr(text.substr(start, lf - start)));
    start = lf + 1;
  }
  return lines;
}

std::string MessageHead(std::string_view to, std::string_view from) {
  std::string head = "SP ";
  head += to;
  head += " < ";
  head += from;
  return head;
}

// The "$" travels as part of the addressee, which puts it before the "<".
std::string ForwardMessageHead(std::string_view to, std::string_view from) {
  return MessageHead(std::string(to) + " $", from);
}

// call is written only on success. In "SP A < N0CALL " the "<" is at 5, so the call starts at 7
// and runs to the next blank; an empty call or one without a blank after it fails.
bool HeaderSenderCall(const std::string& line, std::string& call) {
  const size_t lt = line.find('<');
  if (lt == std::string::npos) return false;
  const size_t start = lt + 2;
  if (start >= line.size()) return false;
  const size_t blank = line.find(' ', start);
  if (blank == std::string::npos || blank == start) return false;
  call = line.substr(start, blank - start);
  return true;
}

bool IsImportHeadLine(std::string_view line) { return line.substr(0, 3) == "SP "; }

// Compares as many characters as there are, three at most, so empty text passes and so does a
// longer line that starts with "SP ".
bool IsTornImportHead(std::string_view unfinished) {
  const size_t head = std::min<size_t>(unfinished.size(), 3);
  return unfinished.substr(0, head) == std::string_view("SP ").substr(0, head);
}

bool IsBbsMessageHead(std::string_view line) {
  if (line.size() < 3 || (line[0] != 'S' && line[0] != 's') || line[2] != ' ') return false;
  const char type = line[1];
  return (type >= 'A' && type <= 'Z') || (type >= 'a' && type <= 'z');
}

bool IsReaderEndLine(std::string_view line) { return StartsWith(UpperCase(TrimLeadingBlanks(line)), kEndLine); }

bool IsDispatchEndLine(std::string_view line) { return StartsWith(line, kEndLine); }

bool IsScannerEndLine(std::string_view line) { return UpperCase(line.substr(0, 3)) == kEndLine; }

bool IsImportEndLine(std::string_view line) { return line == kEndLine; }

// A single unfinished line needs just the start of a head, so this is tested before the full head
// is required.
bool IsTornImportTail(std::string_view tail) {
  if (tail.empty()) return false;
  if (tail.find_first_of("\r\n") == std::string_view::npos) return IsTornImportHead(tail);
  if (!IsImportHeadLine(tail)) return false;
  // The information reply copies the sysop's file byte for byte after its
  // subject and greeting, whatever line ends it holds.
  const size_t head_end = tail.find(kCrLf);
  // Has to come before the scan of line ends below, which would refuse a lone LF in the copied
  // file.
  if (head_end != std::string_view::npos &&
      tail.substr(head_end + kCrLf.size()).starts_with(std::string(kInformationSubject) + std::string(kCrLf)))
    return true;
  // Requires CR and LF to stand in pairs. A CR as the very last character passes, since its LF may
  // have been cut off.
  for (size_t i = 0; i < tail.size(); ++i) {
    if (tail[i] == '\n' && (i == 0 || tail[i - 1] != '\r')) return false;
    if (tail[i] == '\r' && i + 1 < tail.size() && tail[i + 1] != '\n') {
      // A white-pages value that ends the record keeps its CR before the
      // line end: CR CR LF.
      const bool kept_cr = tail[i + 1] == '\r' && (i + 2 == tail.size() || tail[i + 2] == '\n');
      if (!kept_cr) return false;
    }
  }
  return true;
}

ImportFileMessages SplitImportFile(std::string_view text) {
  ImportFileMessages out;
  // The length is tested first because substr would throw on a start before the text. An empty
  // file is no problem.
  if (!text.empty() && (text.size() < 2 || text.substr(text.size() - 2) != kCrLf))
    out.problems.push_back("the import file does not end in CR LF");
  // Doubles as the state: empty means outside a message.
  std::vector<std::string> current;
  size_t number = 0;
  for (std::string& line : SplitTextLines(text)) {
    ++number;
    const std::string where = "import line " + std::to_string(number);
    if (current.empty()) {
      if (!IsBbsMessageHead(line)) {
        out.problems.push_back(where + " stands outside any message: \"" + line + "\"");
        out.left_over.push_back(std::move(line));
        continue;
      }
      if (!IsImportHeadLine(line))
        out.problems.push_back(where + " starts a message with no \"SP \" head: \"" + line + "\"");
    } else if (IsImportHeadLine(line)) {
      out.problems.push_back(where + " starts a message inside another: \"" + line + "\"");
    } else if (!IsImportEndLine(line) && IsReaderEndLine(line)) {
      out.problems.push_back(where + " inside a message reads as an end line: \"" + line + "\"");
    }
    // Tested before the line is moved away, as its text is gone afterwards.
    const bool end = IsImportEndLine(line);
    current.push_back(std::move(line));
    if (end) {
      out.messages.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) out.problems.push_back("the import file ends inside a message");
  // Only the last message can still be open, so its lines follow the stray ones in file order.
  for (std::string& line : current) out.left_over.push_back(std::move(line));
  return out;
}

}  // namespace kveldor
