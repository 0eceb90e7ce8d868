#include "reply/not_recognized_reply.h"

#include "common/message_format.h"

namespace kveldor {

void WriteNotRecognizedReply(Run& run, std::string& status) {
  status = "Not recognized ";
  std::string text;
  for (const std::string& line : {
           MessageHead(run.request.SenderAddress, run.settings.ReplyFrom),
           "Not recognized > " + run.request.Subject,
           "MIRSAL@" + run.settings.BbsCall + " has found a message from you we cannot process ",
           std::string("  Possibly your request is not formatted properly, please try again"),
           std::string("  or use Subject: I or INFO for help. "),
           std::string(),
           run.values.ReplyTrailer,
           std::string(),
           std::string(kEndLine),
       }) {
    text += line;
    text += "\r\n";
  }
  OpenForAppend(run, run.values.ReplyFileName)->Write(text);
}

}  // namespace kveldor
