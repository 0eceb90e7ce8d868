#include "reply/reply_trailer.h"

#include "common/message_format.h"
#include "common/text.h"
#include "platform/error.h"

namespace kveldor {

void AdvanceRotatingLine(Run& run, RequestContext& request) {
  RunValues& v = run.Values;
  request.ReplyTrailer = run.Constants.ProgramIdent;
  const std::string name = run.Settings.WorkPath + "ROTATE.TRL";
  try {
    size_t counter_width = 0;
    int64_t n = 0;
    {
      auto in = OpenForReading(run, name);
      const std::string counter_line = in->ReadLine();
      counter_width = counter_line.size();
      n = static_cast<int64_t>(NumericValue(counter_line));
      if (n < 1) n = 2;
      bool at_end = false;
      for (int64_t i = 2;; ++i) {
        std::string line = in->ReadLine();
        if (!line.empty()) v.RotatingLine = line;
        if (in->AtEnd()) {
          at_end = true;
          break;
        }
        if (i >= n) break;
      }
      if (at_end) n = 1;
    }
    request.ReplyTrailer = v.RotatingLine + "\r\n" + run.Constants.ProgramIdent;
    std::string counter = NumberText(n + 1);
    if (counter.size() > counter_width) return;  // too narrow: the counter stays as it is
    counter.resize(counter_width, ' ');
    OpenForRaw(run, name, true)->WriteAt(0, counter);
  } catch (const KveldorError&) {
    // The rotating line is a nicety: a missing, short or unwritable rotation
    // file leaves it out and the reply goes on.
  }
}

void AppendReplyTrailer(Run& run, RequestContext& request) {
  auto import = OpenImportFile(run);
  const std::string trailer_name = run.Settings.WorkPath + "KVELDOR.TRL";
  OpenForAppend(run, trailer_name);  // makes sure the trailer file exists
  auto trailer = OpenForReading(run, trailer_name);
  std::string text;
  while (!trailer->AtEnd()) {
    text += trailer->ReadLine();
    text += "\r\n";
  }
  text += "\r\n" + request.ReplyTrailer + "\r\n" + std::string(kEndLine) + "\r\n";
  AppendWhole(run, *import, run.Values.ReplyFileName, request.Reply + text);
  request.Reply.clear();
}

}  // namespace kveldor
