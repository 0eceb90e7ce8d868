#include "reply/optout_request.h"

#include <algorithm>

#include "common/message_format.h"
#include "common/text.h"

namespace kveldor {
namespace {

constexpr size_t kShortestCall = 3;
constexpr size_t kLongestCall = 6;  // as the white pages hold calls
constexpr size_t kLongestShown = 20;
constexpr size_t kLongestHead = 100;
// Attempts at a queue write that keeps finding its file taken aside.
constexpr int kQueueAttempts = 5;

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

// A text from the message made fit for one line of a reply or the queue.
std::string Shown(const std::string& text, size_t longest) {
  std::string shown = text.substr(0, longest);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < ' ' || c == 127) c = '?';
  return shown;
}

// The queue's last line is whole: a torn tail (a power cut during a write)
// gets its line end first, so that the next line stays a line of its own.
std::string LineStartFor(Run& run, const std::string& name) {
  if (run.Platform.files.SizeOf(name) <= 0) return std::string();
  auto file = OpenForRaw(run, name, false);
  const uint64_t length = file->Length();
  if (length == 0) return std::string();
  char last = '\n';
  file->Seek(length - 1);
  file->ReadInto(&last, 1);
  if (last == '\n') return std::string();
  return last == '\r' ? std::string("\n") : std::string("\r\n");
}

// Appends the line to the queue in one write. Should kveldor-wp have taken
// the file aside meanwhile (the name denotes another file once the write is
// done), the line goes again to the file the name denotes now.
void AppendToQueue(Run& run, const std::string& name, const std::string& line) {
  for (int attempt = 0; attempt < kQueueAttempts; ++attempt) {
    const std::string bytes = LineStartFor(run, name) + line;
    auto file = OpenForAppend(run, name);
    AppendWhole(run, *file, name, bytes);
    const FileIdentity written = file->Identity();
    file.reset();
    if (OpenForAppend(run, name)->Identity() == written) break;
  }
  run.Values.OptOutQueueName = name;
}

void SkipBody(Run& run, RequestMessage& r) {
  TextReader& in = *run.RequestFile;
  while (!IsReaderEndLine(r.BodyLine) && !in.AtEnd()) r.BodyLine = in.ReadLine();
}

}  // namespace

bool IsOptOutRequest(const Run& run, const RequestMessage& message) {
  if (!run.Options.OptOut) return false;
  // The two words and nothing else, blanks around and between them as they come.
  std::string words;
  for (char c : message.Subject)
    if (c != ' ' || (!words.empty() && words.back() != ' ')) words += c;
  return words == "WP REMOVE ";
}

bool OwnCallOf(const std::string& sender, std::string& call) {
  std::string text = UpperCase(sender);
  const size_t dash = text.find('-');
  if (dash != std::string::npos) {
    const std::string ssid = text.substr(dash + 1);
    if (ssid.empty() || ssid.size() > 2 || !std::all_of(ssid.begin(), ssid.end(), IsDigit)) return false;
    text.resize(dash);
  }
  if (text.size() < kShortestCall || text.size() > kLongestCall) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return IsLetter(c) || IsDigit(c); })) return false;
  if (std::none_of(text.begin(), text.end(), IsLetter) || std::none_of(text.begin(), text.end(), IsDigit)) return false;
  call = text;
  return true;
}

std::string OptOutQueueLine(const std::string& call, const std::string& date, const std::string& time,
                            const std::string& header_line) {
  return call + " " + date + " " + time + " " + Shown(header_line, kLongestHead) + "\r\n";
}

void AnswerOptOutRequest(Run& run, RequestContext& request) {
  RequestMessage& r = request.Message;
  SkipBody(run, r);
  const std::string here = run.Settings.BbsCall;
  const std::string date = run.Platform.clock.Date(), time = run.Platform.clock.Time();
  std::string call;
  std::vector<std::string> text;
  bool taken = false;
  if (!OwnCallOf(r.SenderCall, call)) {
    text = {"Your request could not be taken: the sender \"" + Shown(r.SenderCall, kLongestShown) +
                "\" is not a plain call",
            "(letters and digits, an SSID after a \"-\" at most). Send WP REMOVE from your own call."};
  } else if (r.RoutedElsewhere) {
    text = {"Your request to remove " + call + " from the white pages was not taken: the message",
            "reached " + here + " through another BBS, and mail forwarded between BBSes can carry",
            "any sender's call. Send WP REMOVE from your own home BBS: log in to",
            here + " as " + call + " and send it from there."};
  } else if (run.Settings.WpEnabled == 0) {
    text = {"Your request to remove " + call + " could not be taken: " + here + " keeps no white pages."};
  } else {
    AppendToQueue(run, run.Settings.WpPath + kOptOutQueueName, OptOutQueueLine(call, date, time, r.HeaderLine));
    taken = true;
    text = {"Your request to remove " + call + " from the white pages of " + here + " was taken",
            "on " + date + " at " + time + ". It takes effect at the next white-pages upkeep of",
            "this BBS: from then on " + call + " is no longer found here, and no update brings",
            "the entry back. Should you want it back, ask the sysop."};
  }
  request.Status = taken ? RequestStatus::kRemovalQueued : RequestStatus::kRemovalRefused;
  std::string& reply = request.Reply;
  OpenForAppend(run, run.Values.ReplyFileName);
  AddReplyLine(reply, MessageHead(r.SenderAddress, run.Settings.ReplyFrom));
  AddReplyLine(reply, std::string(taken ? "Accepted" : "Refused") + " > Wpage removal");
  AddReplyLine(reply, "Hello " + Shown(r.GreetingName, kLongestShown) + ",");
  AddReplyLine(reply, "");
  for (const std::string& line : text) AddReplyLine(reply, line);
  AddReplyLine(reply, "");
}

}  // namespace kveldor
