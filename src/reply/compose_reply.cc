#include "reply/compose_reply.h"

#include <algorithm>

#include "common/message_format.h"
#include "reply/country_line.h"
#include "whitepages/wp_lookup.h"

namespace kveldor {
namespace {

std::string Head(const Run& run, const RequestMessage& message) {
  return MessageHead(message.SenderAddress, run.Settings.ReplyFrom);
}

std::string Greeting(const RequestMessage& message, const char* ending) {
  return "Hello " + message.GreetingName + ending + "\r\n";
}

// The note for a request line without a call.
std::string NoCallNote(LineTag tag) {
  if (tag.mode == ReplyMode::kList && tag.line == 0) return "No call found on the last line";
  return "No call found on line #" + (tag.mode == ReplyMode::kList ? std::to_string(tag.line) : std::string());
}

}  // namespace

void ComposeReply(Run& run, RequestContext& request, const std::string& call, const std::string& requested_call,
                  LineTag tag) {
  const RequestMessage& message = request.Message;
  const bool list_mode = tag.mode == ReplyMode::kList;
  const bool information = tag.mode == ReplyMode::kInformation;
  std::string answer;
  std::string& reply = request.Reply;

  // The reply is only composed here; the trailer step writes it whole. The
  // import file is still opened where each part of the reply is composed, so
  // one that cannot be written fails at the same step.
  if (!list_mode || tag.line == 1) {
    OpenImportFile(run);
    AddReplyLine(reply, Head(run, message));
  }

  if (information) {
    const std::string info_name = run.Settings.WorkPath + "KVELDOR.REP";
    // A file of 3 bytes or less counts as not provided, which covers the one just created empty.
    uint64_t length = OpenForAppend(run, info_name)->Length();  // creates an absent file empty
    if (length <= 3) {
      OpenImportFile(run);
      AddReplyLine(reply, "File not available");
      AddReplyLine(reply, "The Information file has not been provided by the sysop at this time");
      request.Status = RequestStatus::kFileNotFound;
      AddReplyLine(reply, "");
      return;
    }
    // The length is at least 4 here, so the subtraction cannot wrap; the file's last byte is left
    // out, and a 4-byte file gives 3 bytes of text.
    answer = OpenForRaw(run, info_name, false)->Read(std::min<uint64_t>(length - 1, kMaxInformationText));
  } else {
    std::string section;
    if (call.empty()) {
      section = NoCallNote(tag);
    } else if (run.Settings.WpEnabled) {
      std::string lookup_call = call, callbook_state;
      WpLookup(run, request, lookup_call, requested_call, section, &callbook_state);
      // The state WpLookup found goes on to CountryLine, where it can correct the zones. An empty
      // section gets no Country line.
      if (run.Options.Country && !section.empty())
        AddAfterLastLine(section, CountryLine(run, lookup_call, callbook_state));
    }
    answer += section;
  }

  if (information) {
    AddReplyLine(reply, std::string(kInformationSubject));
    AddReplyLine(reply, Greeting(message, ", the Wpage information you requested is"));
  } else if (list_mode && tag.line == 1) {
    AddReplyLine(reply, "Accepted > Wpage request");
    AddReplyLine(reply, Greeting(message, ", the Wpage data you requested is"));
  } else if (!list_mode) {
    AddReplyLine(reply, "Accepted > " + message.Subject);
    AddReplyLine(reply, Greeting(message, ", the Wpage data you requested is"));
  }

  OpenImportFile(run);
  // A line without a call ends as OK too: its note counts as the answer.
  request.Status = RequestStatus::kOk;
  AddReplyLine(reply, answer);
  AddReplyLine(reply, "");
}

}  // namespace kveldor
