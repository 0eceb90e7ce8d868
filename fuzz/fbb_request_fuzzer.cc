// FBB's request file as kveldor-fbb reads it: the fuzz bytes are the file FBB
// writes for the server's pseudo-BBS (head, subject, body, "/EX"), and anyone
// who sends the server a message chooses all but the head's addressee.
//
// Properties: a file refused says why; a request made of it is CR LF lines
// without Ctrl-Z, a head the server reads the adapter's sender from, and no
// later line the server could take for the head of a further message, and it
// ends with "/EX".
#include <cstddef>
#include <cstdint>
#include <string>

#include "adapter_text_check.h"
#include "common/message_format.h"
#include "tools/fbb/fbb_dialect.h"

using namespace kveldor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  std::string request, sender, error;
  if (!fbb::ServerRequestFromFbb(file, request, sender, error)) {
    if (error.empty()) fuzz::Fail("a request file was refused without a reason");
    return 0;
  }
  const std::vector<std::string> lines = fuzz::CrLfLines(request, "the server's request");
  if (lines.size() < 3) fuzz::Fail("the request has no head, subject and end line: " + fuzz::Printable(request));
  std::string call;
  if (!HeaderSenderCall(lines[0], call) || call != sender)
    fuzz::Fail("the server reads another sender than \"" + fuzz::Printable(sender) + "\" from " +
               fuzz::Printable(lines[0]));
  for (size_t i = 2; i < lines.size(); ++i)
    if (HeaderSenderCall(lines[i], call)) fuzz::Fail("a body line reads as a head: " + fuzz::Printable(lines[i]));
  if (lines.back() != kEndLine) fuzz::Fail("the request does not end with /EX");
  return 0;
}
