#include "reply/forward_message.h"

#include "common/message_format.h"
#include "common/text.h"

namespace kveldor {

void WriteForwardMessage(Run& run) {
  RunValues& v = run.values;
  if (!v.ForwardBody.empty()) {
    std::string text = ForwardMessageHead(run.settings.ForwardTo, run.request.SenderCall) + "\r\n" +
                       run.settings.ForwardSubject + "\r\n";
    if (StartsWith(run.request.OriginRoute, "R:")) text += run.request.OriginRoute + "\r\n";
    text += "\r\n" + v.ForwardBody + "\r\n" + std::string(kEndLine) + "\r\n";
    OpenForAppend(run, v.ReplyFileName)->Write(text);
  }
  v.ForwardBody.clear();
}

}  // namespace kveldor
