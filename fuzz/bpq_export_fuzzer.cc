// LinBPQ's export file as kveldor-bpq reads it: the fuzz bytes are the mail
// LinBPQ wrote for the server's pseudo-BBS, split into messages, each made
// the server's request, keyed and given its replies' BIDs. Their first line
// is read as the event line LinBPQ hands its MailNewMsg program too. Anyone
// who sends the server a message chooses its subject and body.
//
// Properties: every message of the split is whole to LinBPQ (a head that is
// not blank, no end line inside) and what is left holds no end line either; a
// message refused says why; a request made of one is CR LF lines without
// Ctrl-Z, a head with the sender's call the server reads, no later line the
// server could take for a head or (after the subject) for its end line, and
// "/EX" last; its replies' BIDs are twelve base-36 characters after "K", never
// LinBPQ's own form, alike but for the last. The event line's addressee is
// one of its fields, without blanks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "adapter_text_check.h"
#include "common/message_format.h"
#include "common/text.h"
#include "tools/bpq/bpq_dialect.h"
#include "tools/common/bbs_words.h"

using namespace kveldor;

namespace {

void CheckReplyBids(const std::string& request) {
  const std::string key = bpq::RequestKey(request);
  if (key.size() < request.size() || key.compare(key.size() - request.size(), request.size(), request) != 0)
    fuzz::Fail("the key does not hold the whole request");
  const std::string first = bpq::ReplyBid(key, 0), last = bpq::ReplyBid(key, bpq::kRepliesPerKey - 1);
  for (const std::string& bid : {first, last})
    if (bid.size() != bpq::kLongestBid || bid[0] != 'K' ||
        bid.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
      fuzz::Fail("a BID LinBPQ would cut or could have given: " + fuzz::Printable(bid));
  if (first.compare(0, 11, last, 0, 11) != 0 || first == last)
    fuzz::Fail("the replies of one request differ other than in their last BID character");
}

void CheckRequest(const std::vector<std::string>& message) {
  std::string request, error;
  if (!bpq::ServerRequestFromExport(message, request, error)) {
    if (error.empty()) fuzz::Fail("a message was refused without a reason");
    return;
  }
  const std::vector<std::string> lines = fuzz::CrLfLines(request, "the server's request");
  if (lines.size() < 3) fuzz::Fail("the request has no head, subject and end line: " + fuzz::Printable(request));
  const std::string head = tools::WithoutCtrlZ(message[0]);
  const std::vector<std::string> after = tools::Words(head.substr(head.find('<') + 1));
  std::string call;
  if (after.empty() || !HeaderSenderCall(lines[0], call) || call != after[0])
    fuzz::Fail("the server reads another sender from " + fuzz::Printable(lines[0]));
  for (size_t i = 2; i < lines.size(); ++i) {
    if (HeaderSenderCall(lines[i], call)) fuzz::Fail("a body line reads as a head: " + fuzz::Printable(lines[i]));
    if (i + 1 < lines.size() && (IsReaderEndLine(lines[i]) || IsScannerEndLine(lines[i])))
      fuzz::Fail("a body line ends the request: " + fuzz::Printable(lines[i]));
  }
  if (lines.back() != kEndLine) fuzz::Fail("the request does not end with /EX");
  CheckReplyBids(request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  bpq::ExportMessages split;
  bpq::SplitExportFile(file, split);
  for (const std::vector<std::string>& message : split.messages) {
    if (message.empty() || TrimBlanks(message[0]).empty()) fuzz::Fail("a message without a head line");
    for (const std::string& line : message)
      if (bpq::IsBpqEndLine(line)) fuzz::Fail("a message holds an end line: " + fuzz::Printable(line));
    CheckRequest(message);
  }
  for (const std::string& line : split.unfinished)
    if (bpq::IsBpqEndLine(line)) fuzz::Fail("what is left holds an end line: " + fuzz::Printable(line));

  // The adapter compares the addressee with the server's call; control bytes inside a field stay in it.
  const std::string_view event = file.substr(0, file.find('\n'));
  const std::string to = bpq::EventAddressee(event);
  if (to.find_first_of(" \t") != std::string::npos || event.find(to) == std::string_view::npos)
    fuzz::Fail("the addressee is no field of the event line: " + fuzz::Printable(to));
  return 0;
}
