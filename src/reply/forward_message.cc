/*
 * Sends the calls gathered in ForwardBody on to the BBS named in the settings, as one complete
 * message appended to the reply file.
 */
#include "reply/forward_message.h"

#include "common/message_format.h"
#include "common/text.h"

namespace kveldor {

void WriteForwardMessage(Run& run, const RequestContext& request) {
  if (request.ForwardBody.empty()) return;
  const RequestMessage& message = request.Message;
  std::string text =
      ForwardMessageHead(run.Settings.ForwardTo, message.SenderCall) + "\r\n" + run.Settings.ForwardSubject + "\r\n";
  // The route line goes in only when it really is an "R:" line; otherwise the blank line follows
  // the subject directly.
  if (StartsWith(message.OriginRoute, "R:")) text += message.OriginRoute + "\r\n";
  text += "\r\n" + request.ForwardBody + "\r\n" + std::string(kEndLine) + "\r\n";
  AppendWhole(run, *OpenImportFile(run), run.Values.ReplyFileName, text);
}

}  // namespace kveldor
