/*
 * Answers the request file one message at a time and hands over to EndOfRun when no further
 * message is found. The subject is scanned first; it, or else the first body line, decides which
 * reply Dispatch has written, and the log entry and forward message follow that reply. The run's
 * mark is valid only while a request is in hand, so an error thrown midway leaves it set for the
 * take-back.
 */
#include "run/request_loop.h"

#include <algorithm>

#include "callbook/sam_access.h"
#include "common/message_format.h"
#include "common/text.h"
#include "reply/activity_log.h"
#include "reply/compose_reply.h"
#include "reply/forward_message.h"
#include "reply/not_recognized_reply.h"
#include "reply/optout_request.h"
#include "reply/reply_trailer.h"
#include "reply/request_lines.h"
#include "reply/search_reply.h"
#include "run/end_of_run.h"
#include "run/request_reader.h"

namespace kveldor {
namespace {

constexpr int kSubjectSlots = 9;

bool HasDigit(const std::string& text) { return std::any_of(text.begin(), text.end(), IsDigit); }

void AfterReplyFullForm(Run& run, RequestContext& request) {
  AdvanceRotatingLine(run, request);
  AppendReplyTrailer(run, request);
  WriteLogEntry(run, request);
  WriteForwardMessage(run, request);
}

// The not-recognized reply gets no trailer and leaves the rotating line where it was.
void AfterReplyLogForm(Run& run, RequestContext& request) {
  WriteLogEntry(run, request);
  WriteForwardMessage(run, request);
}

void Dispatch(Run& run, RequestContext& request) {
  RequestMessage& r = request.Message;
  // This counts digits, not words: "W1AW" gives 1 and is looked up as a single call, while "W1AW
  // K7NOT" and the lone word "4X1AB" both give 2 and go through the line scan.
  const int count = r.SubjectDigitCount;

  if (IsInformationRequest(r.Subject)) {
    ComposeReply(run, request, "Information", std::string(), LineTag{ReplyMode::kInformation, 0});
    AfterReplyFullForm(run, request);
  } else if (IsSearchRequest(run, r)) {
    ComposeSearchReply(run, request, r.BodyLine);
    AfterReplyFullForm(run, request);
  } else if (IsOptOutRequest(run, r)) {
    AnswerOptOutRequest(run, request);
    AfterReplyFullForm(run, request);
  } else if (count == 0 && IsDispatchEndLine(r.BodyLine)) {
    WriteNotRecognizedReply(run, request);
    AfterReplyLogForm(run, request);
  } else if (count == 0) {
    ScanRequestLines(run, request, r.BodyLine, RequestSource{RequestSource::Kind::kBody, std::string()});
    AfterReplyFullForm(run, request);
  } else if (count > 1) {
    RequestSource source{RequestSource::Kind::kSubjectCalls, std::string()};
    // The count may exceed the filled slots; an empty slot adds just a blank, so "4X1AB" becomes
    // "4X1AB" and two blanks.
    for (int slot = 1; slot <= std::min(count, kSubjectSlots); ++slot)
      source.subject_calls += r.SubjectCalls[slot] + " ";
    ScanRequestLines(run, request, r.BodyLine, source);
    AfterReplyFullForm(run, request);
  } else if (HasDigit(r.SubjectCalls[1])) {
    std::string requested_call;
    // The call as asked for is kept only when a newer one replaces it; otherwise requested_call
    // stays empty.
    if (run.Sam.SamXrefEnabled) {
      std::string newer;
      SamFindNewCall(CallbookClient(run), r.SubjectCalls[1], newer);
      if (!newer.empty()) {
        requested_call = r.SubjectCalls[1];
        r.SubjectCalls[1] = newer;
      }
    }
    ComposeReply(run, request, r.SubjectCalls[1], requested_call, LineTag{ReplyMode::kSingleCall, 0});
    AfterReplyFullForm(run, request);
  } else {
    // Reached when the subject has one digit but slot 1 has none, as when the word holding it
    // starts with a tab and was dropped by ScanSubject.
    WriteNotRecognizedReply(run, request);
    AfterReplyLogForm(run, request);
  }
}

}  // namespace

bool IsInformationRequest(const std::string& subject) {
  // The added blank lets a bare "I" match while "IBM" does not.
  return StartsWith(subject + " ", "I ") || StartsWith(subject, "INFO");
}

// Example: "CALL W1AW K7NOT" leaves W1AW in slot 1, K7NOT in slot 2 and a digit count of 2.
void ScanSubject(RequestMessage& r) {
  r.SubjectDigitCount = 0;
  if (r.Subject.empty()) return;
  // Words are closed only by a blank, so without this one the last word would never be settled.
  r.Subject += ' ';
  for (std::string& slot : r.SubjectCalls) slot.clear();
  // Slots 1 to 9 keep the digit-bearing words; slot 10 takes any later word and drops it.
  size_t current = 1;
  bool digit_mark = false;
  for (char c : r.Subject) {
    if (IsDigit(c)) {
      ++r.SubjectDigitCount;
      digit_mark = true;
    }
    std::string& slot = r.SubjectCalls[current];
    if (c != ' ') {
      slot += c;
    } else if (!slot.empty() && static_cast<unsigned char>(slot[0]) > 32 && digit_mark) {
      if (current <= kSubjectSlots) ++current;
      else slot.clear();
      digit_mark = false;
    } else {
      slot.clear();  // a word without a digit is dropped (the digit mark stays as it is)
    }
  }
}

ExitStatus RunRequestLoop(Run& run) {
  TextReader& in = *run.RequestFile;
  for (;;) {
    if (in.AtEnd()) return EndOfRun(run);
    RequestContext request(run.Constants);
    // Note this request's writes, so that a failure can take them back whole
    // and the next run answers it afresh.
    run.Mark.Writes.clear();
    run.Mark.ImportOpened = false;
    run.Mark.ImportCreated = false;
    run.Mark.Valid = true;
    if (!ReadMessageHead(run, request.Message)) {
      // Cleared before EndOfRun, so that a failure there finds no request to take back.
      run.Mark.Valid = false;
      return EndOfRun(run);
    }
    RequestMessage& r = request.Message;
    ScanSubject(r);
    // Skipping to the marker puts the reader at the next message; a file that ends without one
    // stops the loop too.
    if (r.SubjectDigitCount > 0 || IsInformationRequest(r.Subject)) {
      // The subject decides the request: skip the body up to its end marker.
      while (!IsReaderEndLine(r.BodyLine) && !in.AtEnd()) r.BodyLine = in.ReadLine();
    }
    Dispatch(run, request);
    run.Mark.Valid = false;
  }
}

}  // namespace kveldor
