// The server's import file as kveldor-fbb reads it: the fuzz bytes are the
// file the server wrote, split into its messages and each written in FBB's
// import form. The same bytes are read as fbb.conf too, the other file the
// adapter takes from the BBS.
//
// Properties: the split loses and adds no line, and each message runs from a
// head to its first end line; a message refused says why; one written for FBB
// is CR LF lines without Ctrl-Z: the "#" line, a head FBB takes (addressee and
// sender of one to six characters, a route of at most 31, a BID and no bare
// "$"), no line FBB would end the message at before the last, which is
// "/EX". A value of fbb.conf is one line, trimmed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "adapter_text_check.h"
#include "common/message_format.h"
#include "tools/common/bbs_words.h"
#include "tools/common/conf_lines.h"
#include "tools/common/import_message.h"
#include "tools/fbb/fbb_dialect.h"

using namespace kveldor;

namespace {

void CheckFbbMessage(const std::vector<std::string>& message, const std::string& bid) {
  std::string text, reason;
  if (!tools::ImportMessage(fbb::kFbbImport, message, bid, text, reason)) {
    if (reason.empty()) fuzz::Fail("a reply was refused without a reason");
    return;
  }
  const std::vector<std::string> lines = fuzz::CrLfLines(text, "FBB's import message");
  if (lines.size() < 4 || lines[0] != "#" || !IsBbsMessageHead(lines[1]))
    fuzz::Fail("no # line, head and subject: " + fuzz::Printable(text));
  const tools::BbsHead head = tools::ReadBbsHead(lines[1]);
  if (head.to.empty() || head.to.size() > 6 || head.from.empty() || head.from.size() > 6 || head.route.size() > 31)
    fuzz::Fail("FBB would refuse the head " + fuzz::Printable(lines[1]));
  if (head.bids.empty() || (lines[1] + " ").find(" $ ") != std::string::npos)
    fuzz::Fail("the head has no BID or a bare $: " + fuzz::Printable(lines[1]));
  // FBB takes the subject as it stands; from the body on only the last line ends the message.
  for (size_t i = 3; i + 1 < lines.size(); ++i)
    if (IsScannerEndLine(lines[i])) fuzz::Fail("FBB would end the message early at " + fuzz::Printable(lines[i]));
  if (lines.back() != kEndLine) fuzz::Fail("the message does not end with /EX");
}

void CheckConfValue(std::string_view conf, std::string_view key) {
  const std::string value = tools::ConfValue(conf, key);
  if (value.find_first_of("\r\n") != std::string::npos) fuzz::Fail("a conf value runs over lines");
  if (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t'))
    fuzz::Fail("a conf value is not trimmed: " + fuzz::Printable(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const ImportFileMessages split = SplitImportFile(file);
  size_t lines = split.left_over.size();
  for (size_t m = 0; m < split.messages.size(); ++m) {
    const std::vector<std::string>& message = split.messages[m];
    lines += message.size();
    if (message.size() < 2 || !IsBbsMessageHead(message.front()) || !IsImportEndLine(message.back()))
      fuzz::Fail("a message of the split is not a head to an end line");
    for (size_t i = 1; i + 1 < message.size(); ++i)
      if (IsImportEndLine(message[i])) fuzz::Fail("a message of the split runs over its end line");
    const std::string bid = fbb::RequestBid(size, static_cast<unsigned>(m % 36), "Q1BBS");
    if (bid.size() > 12) fuzz::Fail("a BID longer than FBB takes: " + bid);
    CheckFbbMessage(message, bid);
  }
  if (lines != SplitTextLines(file).size()) fuzz::Fail("the split lost or added lines");
  CheckConfValue(file, "import");
  CheckConfValue(file, "callsign");
  return 0;
}
