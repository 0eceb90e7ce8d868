#include "run/import_repair.h"

#include <algorithm>

#include "common/message_format.h"
#include "platform/error.h"

namespace kveldor {
namespace {

constexpr uint64_t kPieceSize = 64 * 1024;

void CutTail(Run& run) {
  const std::string& name = run.values.ReplyFileName;
  if (run.platform.files.SizeOf(name) <= 0) return;
  uint64_t cut_at = 0;
  bool torn = false;
  {
    auto file = OpenForRaw(run, name, false);
    const uint64_t length = file->Length();
    uint64_t line_start = 0;
    std::string line_head;  // the first bytes of the line being read
    for (uint64_t offset = 0; offset < length;) {
      const std::string piece = file->Read(static_cast<size_t>(std::min(kPieceSize, length - offset)));
      // Lines end in LF; only their first bytes decide what they are.
      for (size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] != '\n') {
          if (line_head.size() < 5) line_head += piece[i];
          continue;
        }
        if (IsImportEndLine(WithoutLineEndCr(line_head))) {
          torn = false;
        } else if (!torn && IsImportHeadLine(line_head)) {
          torn = true;
          cut_at = line_start;
        }
        line_start = offset + i + 1;
        line_head.clear();
      }
      offset += piece.size();
    }
    // A last line without its line end is a write cut short when it is (the
    // start of) a head line; other text that is no message is not ours to cut.
    if (line_start < length && !torn && IsTornImportHead(line_head)) {
      torn = true;
      cut_at = line_start;
    }
  }
  if (torn) run.platform.files.Truncate(name, cut_at);
}

}  // namespace

void CutTornImportTail(Run& run) {
  try {
    CutTail(run);
  } catch (const KveldorError&) {
    // An import file that cannot be read or cut is left as it is: answering
    // the requests matters more than the repair.
  }
}

}  // namespace kveldor
