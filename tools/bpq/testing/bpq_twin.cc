/*
 * Plays the mail server's side of the two exchange files, holding its messages in memory. Post and
 * Import both upper-case the calls and then go through Store, which gives out numbers and BIDs and
 * refuses duplicates. Export appends the new mail for the server call to the export file and then
 * marks it forwarded, so a later export leaves it out. Refusals and broken input end up as lines
 * in log, which tests can read beside messages.
 */
#include "tools/bpq/testing/bpq_twin.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "common/text.h"
#include "tools/common/bbs_words.h"

namespace kveldor::bpq::testing {
namespace {

using tools::Words;

// Goes on after a short write from where it stopped; an error ends it silently, leaving the text
// cut.
void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// "/EX" counts in either case but only as the whole line, while kCtrlZ counts anywhere in it.
bool IsEnd(const std::string& line) { return UpperCase(line) == "/EX" || line.find(kCtrlZ) != std::string::npos; }

}  // namespace

BpqTwin::BpqTwin(std::string bbs_call, std::string server_call, std::string export_file, std::string import_file)
    : bbs_call_(std::move(bbs_call)),
      server_call_(std::move(server_call)),
      export_file_(std::move(export_file)),
      import_file_(std::move(import_file)) {}

int BpqTwin::Post(const std::string& from, const std::string& to, const std::string& subject,
                  const std::vector<std::string>& body, char type, const std::string& bid) {
  StoredMessage m;
  m.type = type;
  m.from = UpperCase(from);
  m.to = UpperCase(to);
  m.bid = bid;
  m.subject = subject.substr(0, 59);  // a telnet user's subject is cut to 59
  m.body = body;
  return Store(m) ? messages.back().number : 0;
}

// A bulletin is refused on any held BID; other types only when the same addressee holds it with
// status N, Y or H, so after status F the BID is accepted again. With no BID, the first message at
// Q2BBS gets "1_Q2BBS". A refusal uses up no number.
bool BpqTwin::Store(StoredMessage m) {
  if (m.bid.empty()) m.bid = std::to_string(next_number_) + "_" + bbs_call_;
  for (const StoredMessage& held : messages) {
    if (held.bid != m.bid) continue;
    const bool live = held.status == 'N' || held.status == 'Y' || held.status == 'H';
    if (m.type == 'B' || (held.to == m.to && live)) {
      log.push_back("NO - BID " + m.bid);
      return false;
    }
  }
  m.number = next_number_++;
  messages.push_back(std::move(m));
  return true;
}

void BpqTwin::Cycle() {
  Import();
  Export();
}

void BpqTwin::Import() {
  std::string text;
  {
    std::ifstream in(import_file_, std::ios::binary);
    if (!in) return;
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  unlink(import_file_.c_str());  // always, also when reading stopped early
  if (text.find('\n') == std::string::npos) {
    log.push_back("Imported 0");  // a file of lone CRs is one line to LinBPQ
    return;
  }
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    // A last line without a line feed still counts: "a\r\nb" gives "a" and "b".
    if (lf == std::string::npos) lf = text.size();
    std::string line = text.substr(at, lf - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = lf + 1;
  }
  int imported = 0;
  size_t i = 0;
  while (i < lines.size()) {
    const std::string head = TrimLeadingBlanks(lines[i]);
    ++i;
    if (head.empty()) continue;
    const std::vector<std::string> words = Words(head);
    // A lone word where a head should be, such as a stray "/EX", ends the whole import; messages
    // stored before it stay.
    if (words.size() == 1) {
      log.push_back("import stopped at: " + head);
      break;
    }
    StoredMessage m;
    m.type = words[0].size() > 1 ? static_cast<char>(UpperCase(words[0].substr(1, 1))[0]) : '\0';
    m.to = words[1];
    m.from = "IMPORT";
    bool valid = true;
    // Words that take a value step over it. A "<" with nothing after it matches no branch and
    // makes the head invalid.
    for (size_t w = 2; w < words.size() && valid; ++w) {
      const std::string& word = words[w];
      if (word == "@" && w + 1 < words.size()) m.via = words[++w];
      else if (word[0] == '@') m.via = word.substr(1);
      else if (word == "<" && w + 1 < words.size()) m.from = words[++w];
      else if (word[0] == '$') m.bid = word.substr(1, 12);  // a bare "$": LinBPQ gives one
      else valid = false;
    }
    if (!valid) {
      // Skipping past this message's end line lets the next head be read.
      log.push_back("Invalid Format");
      while (i < lines.size() && !IsEnd(lines[i])) ++i;
      ++i;
      continue;
    }
    // Split before the cut to six, so that a route does not use up the addressee's characters.
    const size_t at_sign = m.to.find('@');
    if (at_sign != std::string::npos) {
      m.via = m.to.substr(at_sign + 1);
      m.to = m.to.substr(0, at_sign);
    }
    m.from = m.from.substr(0, m.from.find('-'));
    m.to = UpperCase(m.to.substr(0, 6));
    m.from = UpperCase(m.from.substr(0, 6));
    m.via = m.via.substr(0, 40);
    if (i >= lines.size()) {
      log.push_back("dropped: no end line");
      break;
    }
    // Taken without asking IsEnd, so even "/EX" here becomes the subject.
    m.subject = lines[i++].substr(0, 60);
    bool ended = false;
    while (i < lines.size()) {
      const std::string& line = lines[i++];
      if (IsEnd(line)) {
        ended = true;
        break;
      }
      m.body.push_back(line);
    }
    if (!ended) {
      log.push_back("dropped: no end line");
      break;
    }
    if (Store(std::move(m))) ++imported;
  }
  log.push_back("Imported " + std::to_string(imported));
}

std::string BpqTwin::ExportText(const StoredMessage& m) const {
  std::string text = "S" + std::string(1, m.type) + " " + m.to + (m.via.empty() ? "" : " @ " + m.via) + " < " + m.from +
                     " $" + m.bid + "\r\n";
  text += m.subject + "\r\n";
  text += "R:261223/1607Z " + std::to_string(m.number) + "@" + bbs_call_ + ".MN.USA.NA LinBPQ6.0.25\r\n";
  // A blank line parts the routing line from the text, unless the body opens with routing lines of
  // its own.
  if (m.body.empty() || m.body[0].compare(0, 2, "R:") != 0) text += "\r\n";
  if (m.body.empty()) text += "\r\n";
  for (const std::string& line : m.body) text += line + "\r\n";
  text += "/EX\r\n";
  return text;
}

void BpqTwin::Export(const std::function<void()>& between, bool mark) {
  const int fd = open(export_file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    log.push_back("Failed to open Export File " + export_file_);
    return;
  }
  bool first = true;
  // The loop walks messages while between runs, so between must not add to them.
  for (StoredMessage& m : messages) {
    if (m.status != 'N' || UpperCase(m.to) != server_call_ || (m.type != 'P' && m.type != 'T')) continue;
    WriteAll(fd, ExportText(m));
    if (first && between) between();
    first = false;
  }
  close(fd);
  if (!mark) return;
  for (StoredMessage& m : messages)
    if (m.status == 'N' && UpperCase(m.to) == server_call_ && (m.type == 'P' || m.type == 'T')) m.status = 'F';
}

// Returns copies, which later cycles leave unchanged.
std::vector<StoredMessage> BpqTwin::For(const std::string& to) const {
  std::vector<StoredMessage> found;
  for (const StoredMessage& m : messages)
    if (m.to == UpperCase(to)) found.push_back(m);
  return found;
}

}  // namespace kveldor::bpq::testing
