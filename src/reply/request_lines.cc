/*
 * Collects the calls a message asks for and composes one reply part for each. ScanRequestLines
 * fills numbered slots from the subject or the body, then takes a call out of each slot with
 * FirstCallWord, swaps in a newer call if the callbook knows one, and hands it to ComposeReply.
 * The text gathers in the request until the trailer step writes it.
 */
#include "reply/request_lines.h"

#include <array>

#include "callbook/sam_access.h"
#include "common/message_format.h"
#include "common/text.h"
#include "reply/compose_reply.h"

namespace kveldor {

// Tests the words from left to right: "QRZ W1AW K2XX" gives "W1AW". Doubled blanks make an empty
// word, which holds no digit and is passed over.
std::string FirstCallWord(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    for (size_t i = start; i < end; ++i)
      if (IsDigit(text[i])) return text.substr(start, end - start);
    start = end + 1;
  }
  return std::string();
}

namespace {

// Composes the reply's first part; the trailer step writes it.
void ComposeNoRequestsReply(Run& run, RequestContext& request) {
  const RequestMessage& message = request.Message;
  OpenImportFile(run);
  request.Reply += MessageHead(message.SenderAddress, run.Settings.ReplyFrom) + "\r\n" + "No requests found > " +
                   message.Subject + "\r\n" + "Unable to find any requests\r\n\r\n";
}

}  // namespace

void ScanRequestLines(Run& run, RequestContext& request, std::string& line, const RequestSource& source) {
  // Slots count from 1 and slot 0 stays unused, hence the extra element.
  std::array<std::string, kMaxRequestLines + 1> slots;
  int n = 0;

  if (source.kind == RequestSource::Kind::kSubjectCalls) {
    int current = 1;
    for (char c : UpperCase(source.subject_calls)) {
      if (c != ' ') {
        slots[current] += c;
      } else if (SortsAfterBlank(slots[current])) {
        if (current < kMaxRequestLines) ++current;
        else slots[current].clear();
      } else {
        slots[current].clear();
      }
    }
    // The blank after a call has already moved current on to an empty slot: "W1AW K2XX " ends with
    // current at 3, so n is 2.
    n = current > 1 ? current - 1 : current;
  } else {
    if (!line.empty()) {
      slots[1] = UpperCase(line);
      n = 1;
    }
    TextReader& in = *run.RequestFile;
    // A body that reaches the end of the file ends there, as if its end line had been read.
    while (!IsScannerEndLine(line) && !in.AtEnd()) {
      line = in.ReadLine();
      if (IsScannerEndLine(line)) break;
      if (StartsWith(line, "R:")) continue;
      if (TrimBlanks(line).empty()) continue;
      if (n == kMaxRequestLines) break;  // the 26th line is not taken; the rest stays unread
      slots[++n] = UpperCase(line);
    }
  }

  if (n == 0) {
    request.Status = RequestStatus::kNoRequestsFound;
    ComposeNoRequestsReply(run, request);
    return;
  }

  for (int k = 1; k <= n; ++k) {
    std::string call = FirstCallWord(TrimBlanks(slots[k]) + " ");
    // The last of several lines is tagged 0 and the others by position, so three lines get 1, 2,
    // 0; a single line keeps 1.
    const LineTag tag{ReplyMode::kList, (k == n && n > 1) ? 0 : k};
    std::string requested_call;
    if (run.Sam.SamXrefEnabled) {
      std::string newer;
      SamFindNewCall(CallbookClient(run), call, newer);
      if (!newer.empty()) {
        requested_call = call;
        call = newer;
      }
    }
    ComposeReply(run, request, call, requested_call, tag);
  }
}

}  // namespace kveldor
