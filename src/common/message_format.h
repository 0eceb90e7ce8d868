// The message form the server reads and writes: how text splits into lines,
// the head line of a message, the end lines as each step tests them, and how
// an import file splits into whole messages. Pure text rules, no file access.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kveldor {

inline constexpr std::string_view kEndLine = "/EX";

// --- Lines ---

// The lines of a text as the readers take them: each ended by CR LF, a lone
// LF or a lone CR (the last may have no line end).
std::vector<std::string> SplitTextLines(std::string_view text);

// The lines of a file split at LF alone, one CR before the LF belonging to
// the line end; a last line without LF is kept as it stands. (The import file
// itself is read by the readers' rule, SplitTextLines.)
std::vector<std::string> SplitImportLines(std::string_view text);
// A line of the import file without the CR of its line end.
std::string_view WithoutLineEndCr(std::string_view line);

// --- Head lines ---

// The subject line of the information reply, whose body is the sysop's
// information file copied byte for byte.
inline constexpr std::string_view kInformationSubject = "Accepted > Information";
// The information reply copies at most this many bytes of that file.
inline constexpr size_t kMaxInformationText = 32767;

// The head of a message: "SP " to " < " from.
std::string MessageHead(std::string_view to, std::string_view from);
// The head of a forward message: the bare "$" asks the BBS for a BID.
std::string ForwardMessageHead(std::string_view to, std::string_view from);

// The request reader's head line: the sender's call starts at the second
// character after the first "<" and must be followed by a blank.
bool HeaderSenderCall(const std::string& line, std::string& call);

// A head line of the import file: it starts with "SP ".
bool IsImportHeadLine(std::string_view line);
// A last line of the import file without its line end that is a head line
// cut short: it is "SP " or the start of it.
bool IsTornImportHead(std::string_view unfinished);

// A head line of the BBS's message form: "S", a type letter and a blank.
bool IsBbsMessageHead(std::string_view line);

// --- End lines ---
// The steps test for the end line in different ways, each kept as it is:

// The request reader (after the routing lines) and the request loop (skipping
// the body of a request its subject decides): "/EX" in any case after
// leading blanks.
bool IsReaderEndLine(std::string_view line);
// The dispatch's test of the first body line for a message without a body:
// "/EX" at the very start, as written.
bool IsDispatchEndLine(std::string_view line);
// The request-line scanner: the first three characters are "/EX" in any
// case. FBB ends a message the same way.
bool IsScannerEndLine(std::string_view line);
// The import file (the repair and the check of whole messages): the line is
// "/EX" exactly, its lines split by the readers' rule (CR LF, LF or CR), so
// "/EX" ended by a lone CR, or last in the file without a line end, is an
// end line too.
bool IsImportEndLine(std::string_view line);

// The tail of an import file after its last end line is a message of this
// program cut short: it begins with a head line and every line ends in
// CR LF as this program writes them (CR CR LF where a white-pages value keeps
// the CR that ended its record), except that the last may lack its LF or its
// line end (a tail of one unfinished line is the start of a head);
// or it is an information reply, a head line and the information subject
// each ended by CR LF, whose copy of the sysop's file may hold any line ends.
// Only such a tail is cut by the repair; other text is never ours to cut.
bool IsTornImportTail(std::string_view tail);

// --- Whole messages ---

// An import file split into its messages, each from a message head line
// (IsBbsMessageHead) to its end line, its lines split by the readers' rule; a
// head line inside a message is a line of that message. Lines outside
// messages, and a message cut short by the end of the file, are left over.
// problems is empty when the file is whole messages as this program writes
// them: it ends in CR LF, every line belongs to a message, every message
// starts with a "SP " head line, and no line inside a message reads as a head
// line or, to the request reader, as an end line.
struct ImportFileMessages {
  std::vector<std::vector<std::string>> messages;  // lines without line ends
  std::vector<std::string> left_over;
  std::vector<std::string> problems;
};
ImportFileMessages SplitImportFile(std::string_view text);

}  // namespace kveldor
