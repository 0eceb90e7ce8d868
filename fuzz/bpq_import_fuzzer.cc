// The server's import file as kveldor-bpq reads it: the fuzz bytes are the
// file the server wrote, split into its messages and each written in
// LinBPQ's import form with a BID of the adapter's, then imported by the
// LinBPQ twin.
//
// Properties: a message refused says why; one written for LinBPQ is CR LF
// lines without Ctrl-Z, with no line LinBPQ would end the message at before
// the last, which is "/EX"; LinBPQ imports it as that one message, with the
// server's addressee, route (cut back to the BBS's call when longer than
// LinBPQ takes) and sender uncut, the adapter's BID and every line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "adapter_text_check.h"
#include "common/message_format.h"
#include "common/text.h"
#include "tools/bpq/bpq_dialect.h"
#include "tools/bpq/testing/bpq_twin.h"
#include "tools/common/bbs_words.h"
#include "tools/common/import_message.h"

using namespace kveldor;

namespace {

const std::string& ScratchDirectory() {
  static const std::string path = [] {
    std::string pattern = "/tmp/kveldor-bpq-import-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) fuzz::Fail("cannot make a scratch directory");
    return pattern;
  }();
  return path;
}

void CheckLinBpqTakes(const std::vector<std::string>& message, const std::string& bid, const std::string& text,
                      size_t lines) {
  const std::string import_file = ScratchDirectory() + "/bpq-in.txt";
  std::ofstream(import_file, std::ios::binary | std::ios::trunc) << text;
  bpq::testing::BpqTwin linbpq{"Q2BBS", "WPSRV", ScratchDirectory() + "/bpq-out.txt", import_file};
  linbpq.Import();
  if (linbpq.log != std::vector<std::string>{"Imported 1"} || linbpq.messages.size() != 1)
    fuzz::Fail("LinBPQ does not import the text as one message: " + fuzz::Printable(text));
  const bpq::testing::StoredMessage& got = linbpq.messages[0];
  const tools::BbsHead sent = tools::ReadBbsHead(tools::WithoutCtrlZ(message[0]));
  const std::string route =
      sent.route.size() > bpq::kLongestRoute ? sent.route.substr(0, sent.route.find('.')) : sent.route;
  if (got.to != UpperCase(sent.to) || got.via != route ||
      got.from != UpperCase(sent.from.substr(0, sent.from.find('-'))) || got.bid != bid)
    fuzz::Fail("LinBPQ takes another head than the server wrote: " + fuzz::Printable(text));
  if (got.body.size() + 3 != lines) fuzz::Fail("LinBPQ takes other lines than were written: " + fuzz::Printable(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const ImportFileMessages split = SplitImportFile(file);
  const std::string key = "TEXT " + std::string(file);
  for (size_t m = 0; m < split.messages.size() && m < bpq::kRepliesPerKey; ++m) {
    const std::string bid = bpq::ReplyBid(key, m);
    std::string text, reason;
    if (!tools::ImportMessage(bpq::kBpqImport, split.messages[m], bid, text, reason)) {
      if (reason.empty()) fuzz::Fail("a reply was refused without a reason");
      continue;
    }
    const std::vector<std::string> lines = fuzz::CrLfLines(text, "LinBPQ's import message");
    if (lines.size() < 3) fuzz::Fail("no head and subject: " + fuzz::Printable(text));
    for (size_t i = 1; i + 1 < lines.size(); ++i)
      if (bpq::IsBpqEndLine(lines[i])) fuzz::Fail("LinBPQ would end the message at " + fuzz::Printable(lines[i]));
    if (lines.back() != kEndLine) fuzz::Fail("the message does not end with /EX");
    CheckLinBpqTakes(split.messages[m], bid, text, lines.size());
  }
  return 0;
}
