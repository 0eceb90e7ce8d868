#include "reply/compose_reply.h"

#include <algorithm>

#include "common/message_format.h"
#include "whitepages/wp_lookup.h"

namespace kveldor {
namespace {

// The information text is held in one text of at most this many bytes.
constexpr uint64_t kMaxInformationText = 32767;

std::string Head(const Run& run) { return MessageHead(run.request.SenderAddress, run.settings.ReplyFrom); }

std::string Greeting(const Run& run, const char* ending) {
  return "Hello " + run.request.GreetingName + ending + "\r\n";
}

}  // namespace

void ComposeReply(Run& run, const std::string& call, const std::string& line_tag, std::string& status) {
  const bool list_mode = status == "B";
  std::string answer;
  std::unique_ptr<AppendFile> import;

  if (!list_mode || line_tag == "1") {
    import = OpenForAppend(run, run.values.ReplyFileName);
    WriteLine(*import, Head(run));
  }

  if (line_tag == "I") {
    const std::string info_name = run.settings.WorkPath + "KVELDOR.REP";
    uint64_t length = OpenForAppend(run, info_name)->Length();  // creates an absent file empty
    if (length <= 3) {
      import.reset();
      import = OpenForAppend(run, run.values.ReplyFileName);
      WriteLine(*import, "File not available");
      WriteLine(*import, "The Information file has not been provided by the sysop at this time");
      status = "File not found ";
      WriteLine(*import, "");
      return;
    }
    answer = OpenForRaw(run, info_name, false)->Read(std::min(length - 1, kMaxInformationText));
  } else {
    std::string message;
    if (call.empty()) {
      message = line_tag == "0" ? "No call found on the last line" : "No call found on line #" + line_tag;
    } else if (run.settings.WpEnabled) {
      std::string lookup_call = call;
      WpLookup(run, lookup_call, message);
    }
    answer += message;
  }

  if (line_tag == "I") {
    WriteLine(*import, "Accepted > Information");
    WriteLine(*import, Greeting(run, ", the Wpage information you requested is"));
    status = "OK";
  } else if (line_tag == "1") {
    WriteLine(*import, "Accepted > Wpage request");
    WriteLine(*import, Greeting(run, ", the Wpage data you requested is"));
  } else if (!list_mode) {
    WriteLine(*import, "Accepted > " + run.request.Subject);
    WriteLine(*import, Greeting(run, ", the Wpage data you requested is"));
  }

  import.reset();
  import = OpenForAppend(run, run.values.ReplyFileName);
  status = "OK";
  WriteLine(*import, answer);
  WriteLine(*import, "");
}

}  // namespace kveldor
