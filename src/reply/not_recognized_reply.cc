/*
 * Composes the complete refusal and appends it to the reply file itself, bypassing request.Reply;
 * the request's trailer must therefore be filled in before the call.
 */
#include "reply/not_recognized_reply.h"

#include "common/message_format.h"

namespace kveldor {

void WriteNotRecognizedReply(Run& run, RequestContext& request) {
  request.Status = RequestStatus::kNotRecognized;
  std::string text;
  // The literals are wrapped in std::string because a braced list needs one element type. The
  // empty strings become the blank lines around the trailer.
  for (const std::string& line : {
           MessageHead(request.Message.SenderAddress, run.Settings.ReplyFrom),
           "Not recognized > " + request.Message.Subject,
           "MIRSAL@" + run.Settings.BbsCall + " has found a message from you we cannot process ",
           std::string("  Possibly your request is not formatted properly, please try again"),
           std::string("  or use Subject: I or INFO for help. "),
           std::string(),
           request.ReplyTrailer,
           std::string(),
           std::string(kEndLine),
       }) {
    text += line;
    text += "\r\n";
  }
  AppendWhole(run, *OpenImportFile(run), run.Values.ReplyFileName, text);
}

}  // namespace kveldor
