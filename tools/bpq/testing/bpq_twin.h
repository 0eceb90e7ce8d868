// Test twin of LinBPQ's mail server as the adapter meets it, made from how
// LinBPQ 6.0.25 was seen to read and write these files: the FILE connect
// script appends the mail for the pseudo-BBS to the export file without a
// lock (creating it, empty, on every cycle); the IMPORT ... DELETE script
// reads the import file to its end as it is at that moment and deletes it,
// taking any line between messages for a head line; TO and FROM are cut to
// six characters, the BID to twelve; a private message whose BID another
// message to the same addressee holds is refused.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kveldor::bpq::testing {

struct StoredMessage {
  int number = 0;
  char type = 'P';
  char status = 'N';  // N new, F forwarded (exported)
  std::string to, via, from, bid, subject;
  std::vector<std::string> body;  // lines without line ends
};

class BpqTwin {
 public:
  // The node's call, the pseudo-BBS the export file is for, and the two files.
  BpqTwin(std::string bbs_call, std::string server_call, std::string export_file, std::string import_file);

  // A message typed by a user of this BBS, or with bid, one forwarded in
  // from another BBS under the BID it gave; its number (0 when refused).
  int Post(const std::string& from, const std::string& to, const std::string& subject,
           const std::vector<std::string>& body, char type = 'P', const std::string& bid = "");

  // One forwarding cycle: the import first, then the export.
  void Cycle();
  // IMPORT path DELETE: the messages of the import file, if there is one.
  void Import();
  // FILE path: every new message for the server, appended. between, when
  // given, runs after the first message is written and before the rest (a
  // reader that takes the file meanwhile still gets them, as the file stays
  // open). mark false leaves them new (LinBPQ stopped before it saved the
  // marks), so the next export writes them again.
  void Export(const std::function<void()>& between = nullptr, bool mark = true);

  // Messages stored for a call (addressee, any route).
  std::vector<StoredMessage> For(const std::string& to) const;

  std::vector<StoredMessage> messages;
  // What LinBPQ's log would show: "Imported N", "NO - BID X", "Invalid Format",
  // "import stopped at: LINE", "dropped: no end line".
  std::vector<std::string> log;

 private:
  std::string ExportText(const StoredMessage& m) const;
  bool Store(StoredMessage m);

  std::string bbs_call_, server_call_, export_file_, import_file_;
  int next_number_ = 1;
};

}  // namespace kveldor::bpq::testing
