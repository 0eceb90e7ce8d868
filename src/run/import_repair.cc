#include "run/import_repair.h"

#include <algorithm>

#include "common/message_format.h"
#include "platform/error.h"

namespace kveldor {
namespace {

constexpr uint64_t kPieceSize = 64 * 1024;
// Far longer than any message this program writes: a tail longer than this
// without an end line before it is none of ours and is not cut.
constexpr uint64_t kLongestTornTail = 4 * 1024 * 1024;

bool IsLineEndByte(char c) { return c == '\r' || c == '\n'; }

// Where the tail after the last end line of text begins, text being the
// file's bytes from offset base to its end. npos when text holds no end line
// that can be told whole (one starting at text's first byte needs the byte
// before it, unless base is the file's start).
size_t TailAfterLastEndLine(std::string_view text, uint64_t base) {
  for (size_t at = text.rfind(kEndLine); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : text.rfind(kEndLine, at - 1)) {
    size_t after = at + kEndLine.size();
    if (after < text.size() && !IsLineEndByte(text[after])) continue;
    if (at == 0 && base > 0) return std::string_view::npos;
    if (at > 0 && !IsLineEndByte(text[at - 1])) continue;
    if (after < text.size() && text[after] == '\r') ++after;
    if (after < text.size() && text[after] == '\n') ++after;
    return after;
  }
  return std::string_view::npos;
}

void Repair(Run& run) {
  const std::string& name = run.Values.ReplyFileName;
  if (run.Platform.files.SizeOf(name) <= 0) return;
  uint64_t cut_at = 0;
  bool cut = false;
  char last_byte = '\n';
  {
    auto file = OpenForRaw(run, name, false);
    const uint64_t length = file->Length();
    if (length == 0) return;
    std::string text;  // the file's bytes from base to its end
    uint64_t base = length;
    size_t tail = std::string_view::npos;
    while (base > 0 && text.size() <= kLongestTornTail) {
      const uint64_t piece = std::min(kPieceSize, base);
      base -= piece;
      std::string bytes(static_cast<size_t>(piece), '\0');
      file->Seek(base);
      file->ReadInto(bytes.data(), bytes.size());
      text.insert(0, bytes);
      tail = TailAfterLastEndLine(text, base);
      if (tail != std::string_view::npos) break;
    }
    if (tail == std::string_view::npos && base == 0) tail = 0;  // no end line at all: the whole file is tail
    if (tail != std::string_view::npos && IsTornImportTail(std::string_view(text).substr(tail))) {
      cut = true;
      cut_at = base + tail;
      last_byte = tail > 0 ? text[tail - 1] : '\n';
    } else {
      last_byte = text.back();
    }
  }
  if (cut) run.Platform.files.Truncate(name, cut_at);
  if (last_byte == '\n') return;
  OpenForAppend(run, name)->Write(last_byte == '\r' ? "\n" : "\r\n");
}

}  // namespace

void RepairImportTail(Run& run) {
  try {
    Repair(run);
  } catch (const KveldorError&) {
    // An import file that cannot be read or cut is left as it is: answering
    // the requests matters more than the repair.
  }
}

}  // namespace kveldor
