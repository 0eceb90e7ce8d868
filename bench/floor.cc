// kveldor-floor: the yardstick for the server's speed. Run in a BBS directory,
// it goes through the request file as the server does and, for every message,
// makes exactly the file operations the server must make for it, with plain
// system calls and no text work beyond finding the calls:
//
//   reply head      open the import file for appending, write the head line;
//                   the lookups; write subject and greeting; close
//   lookup          open the white-pages file (read/write, created when
//                   absent), take its length, read it whole, search it for
//                   "C~" + call, close (and delete it when shorter than 4 bytes)
//   reply body      open the import file again, write the answer, close; for
//                   request lines after the first: open, write, close
//   information     the information file opened for appending for its
//                   length, then opened again and read whole
//   rotation        open the rotation file, read its lines up to the counter,
//                   close; open it for writing in place, write the counter, close
//   trailer         open the import file; open the trailer file for appending
//                   and close it; open it for reading and read it; write the
//                   trailer; close both
//   log entry       open the log for appending, write the entry, close
//   forward         for calls not on file: open the import file, write, close
//
// Consecutive writes to one open file go out as one write; the search is the
// server's own (FindInText), so both pay the same for it; the texts written
// are the raw pieces (the record line as found, fixed date and time) rather
// than the laid-out report, so the floor costs the I/O and almost nothing else.
// It assumes a well-formed setup file and does no error handling beyond
// stopping with exit status 1.
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_format.h"
#include "common/text.h"
#include "whitepages/text_search.h"
#include "whitepages/wp_file_limit.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "kveldor-floor: %s %s: %s\n", what, name.c_str(), strerror(errno));
  std::exit(1);
}

int Open(const std::string& name, int flags) {
  int fd = open(name.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) Fail("cannot open", name);
  return fd;
}

void Close(int fd) { close(fd); }

void Write(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n <= 0) Fail("cannot write", "");
    text.remove_prefix(static_cast<size_t>(n));
  }
}

int64_t Length(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) Fail("cannot stat", "");
  return st.st_size;
}

// Reads count bytes from the start of the file into out (no zero fill: the
// buffer is reused and only its first count bytes count).
void ReadWhole(int fd, std::vector<char>& out, size_t count) {
  if (out.size() < count) out.resize(count);
  size_t done = 0;
  while (done < count) {
    ssize_t n = pread(fd, out.data() + done, count - done, static_cast<off_t>(done));
    if (n <= 0) Fail("cannot read", "");
    done += static_cast<size_t>(n);
  }
}

// Line reader with the request reader's buffering: 64 KiB reads, lines ended by
// CR LF, LF or CR, Ctrl-Z ending the file.
class LineReader {
 public:
  void Reset(int fd) {
    fd_ = fd;
    pos_ = end_ = 0;
    ended_ = false;
  }
  bool AtEnd() { return !Fill(); }
  bool ReadLine(std::string& line) {
    line.clear();
    if (!Fill()) return false;
    for (;;) {
      if (!Fill()) return true;
      const char* start = buffer_ + pos_;
      size_t avail = end_ - pos_;
      size_t i = 0;
      while (i < avail && start[i] != '\r' && start[i] != '\n' && start[i] != kveldor::kCtrlZ) ++i;
      line.append(start, i);
      pos_ += i;
      if (i == avail) continue;
      char c = buffer_[pos_];
      if (c == kveldor::kCtrlZ) {
        ended_ = true;
        return true;
      }
      ++pos_;
      if (c == '\r' && Fill() && buffer_[pos_] == '\n') ++pos_;
      return true;
    }
  }

 private:
  bool Fill() {
    if (ended_) return false;
    if (pos_ < end_) {
      if (buffer_[pos_] == kveldor::kCtrlZ) ended_ = true;
      return !ended_;
    }
    ssize_t n = read(fd_, buffer_, sizeof buffer_);
    if (n < 0) Fail("cannot read", "");
    pos_ = 0;
    end_ = static_cast<size_t>(n);
    if (n == 0 || buffer_[0] == kveldor::kCtrlZ) ended_ = true;
    return !ended_;
  }

  int fd_ = -1;
  char buffer_[64 * 1024];
  size_t pos_ = 0, end_ = 0;
  bool ended_ = false;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool HasDigit(std::string_view s) {
  for (char c : s)
    if (IsDigit(c)) return true;
  return false;
}
void Upper(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}
std::string_view TrimLeading(std::string_view s) {
  size_t i = s.find_first_not_of(' ');
  return i == std::string_view::npos ? std::string_view() : s.substr(i);
}
std::string_view Trim(std::string_view s) {
  s = TrimLeading(s);
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}
// "/EX" after leading blanks, any case.
bool EndsMessage(std::string_view line) {
  line = TrimLeading(line);
  return line.size() >= 3 && line[0] == '/' && (line[1] | 32) == 'e' && (line[2] | 32) == 'x';
}
// "/EX" in the first three columns, any case.
bool IsEndLine(std::string_view line) { return EndsMessage(line.substr(0, 3)); }
std::string FirstCallWord(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (HasDigit(text.substr(start, end - start))) return std::string(text.substr(start, end - start));
    start = end + 1;
  }
  return {};
}

std::string DosPath(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

int Group(unsigned char c) {
  if (c >= '0' && c <= '9') return 0;
  static const char* const kRows[] = {"AB", "CDE", "FGH", "IJK", "LMN", "OPQ", "RST", "UVW"};
  for (int row = 0; row < 8; ++row)
    if (strchr(kRows[row], c) && c) return row + 1;
  if (c >= 88 && c <= 122) return 9;
  return -1;
}

constexpr const char* kStamp = "01-01-2000 00:00:00 ";  // stands for the entry's date and time
constexpr const char* kIdent = "Kveldor V2.13A (Linux)";
constexpr const char* kSeparator = "------------------------------------------------------------------\r\n";

class Floor {
 public:
  int Run() {
    request_name_ = "TOLMA.IN";
    struct stat st;
    if (stat(request_name_.c_str(), &st) != 0) return 0;
    ReadSetup();
    log_name_ = work_ + "KVELDOR.LOG";
    if (stat(log_name_.c_str(), &st) != 0) {
      int log = Open(log_name_, O_WRONLY | O_APPEND | O_CREAT);
      Write(log, "SP " + bbs_ + " < " + from_ + "\r\nKVELDOR log >" + kStamp + "\r\n\r\n");
      Close(log);
    }
    int in = Open(request_name_, O_RDONLY);
    in_.Reset(in);
    while (!in_.AtEnd()) {
      forward_body_.clear();
      forwarded_.clear();
      if (!ReadHead()) break;
      Handle();
    }
    Close(in);
    if (stat(log_name_.c_str(), &st) == 0) {
      int log = Open(log_name_, O_RDONLY);
      bool short_log = Length(log) < 60;
      Close(log);
      if (short_log) unlink(log_name_.c_str());
    }
    unlink(request_name_.c_str());
    return 0;
  }

 private:
  void ReadSetup() {
    struct stat st;
    if (stat("KVELDOR.CFG", &st) != 0) Fail("no setup file", "KVELDOR.CFG");
    int fd = Open("KVELDOR.CFG", O_RDONLY);
    LineReader& r = rotation_;  // free until the first reply
    r.Reset(fd);
    std::string v[8], line;
    for (auto& value : v) {
      do {
        if (!r.ReadLine(line)) Fail("short setup file", "KVELDOR.CFG");
      } while (line.empty());
      Upper(line);
      value = std::string(Trim(line));
    }
    Close(fd);
    bbs_ = v[0];
    from_ = v[1];
    work_ = DosPath(v[2]);
    wp_ = DosPath(v[3]);
    forward_to_ = v[5];
    forward_tail_ = v[6];
    forward_subject_ = v[7];
  }

  bool ReadHead() {
    size_t lt;
    for (;;) {
      if (!in_.ReadLine(header_)) return false;
      lt = header_.find('<');
      if (lt == std::string::npos || lt + 2 >= header_.size()) continue;
      size_t blank = header_.find(' ', lt + 2);
      if (blank == std::string::npos || blank == lt + 2) continue;
      sender_ = header_.substr(lt + 2, blank - lt - 2);
      break;
    }
    address_ = sender_;
    route_.clear();
    if (!in_.ReadLine(subject_)) subject_.clear();
    Upper(subject_);
    subject_ = std::string(Trim(subject_));
    bool content = false;
    while (in_.ReadLine(line_)) {
      content = true;
      std::string_view rest = TrimLeading(line_);
      if (!rest.empty() && static_cast<unsigned char>(rest[0]) > 32) break;
    }
    if (!content) {
      body_ = "/EX";
      return true;
    }
    if (line_.find('@') == std::string::npos) {
      body_ = line_;
      return true;
    }
    std::string last = line_;
    body_ = "/EX";
    while (in_.ReadLine(line_)) {
      if (EndsMessage(line_) || line_.find("R:") == std::string::npos) {
        body_ = line_;
        break;
      }
      last = line_;
    }
    // The home BBS: after the last routing line's "@", up to the next blank.
    size_t at = last.find('@');
    if (at != std::string::npos) {
      route_ = last + " ";
      size_t end = route_.find(' ', at + 1);
      std::string_view home(route_.data() + at + 1, end - at - 1);
      if (!home.empty() && home[0] == ':') home.remove_prefix(1);
      if (!home.empty()) address_ = sender_ + "@" + std::string(home);
    }
    return true;
  }

  void Handle() {
    // The subject's words that hold a digit, and the number of digits.
    int digits = 0;
    std::vector<std::string>& words = words_;
    words.clear();
    if (!subject_.empty()) subject_ += ' ';
    size_t start = 0;
    while (start < subject_.size()) {
      size_t end = subject_.find(' ', start);
      std::string_view word(subject_.data() + start, end - start);
      int d = 0;
      for (char c : word) d += IsDigit(c);
      digits += d;
      if (d > 0 && static_cast<unsigned char>(word[0]) > 32 && words.size() < 9) words.emplace_back(word);
      start = end + 1;
    }
    const bool info = (subject_ + " ").compare(0, 2, "I ") == 0 || subject_.compare(0, 4, "INFO") == 0;
    if (digits > 0 || info)
      while (!EndsMessage(body_) && in_.ReadLine(body_)) {
      }

    if (info) {
      Information();
      AfterReply();
    } else if (digits == 0 && body_.compare(0, 3, "/EX") == 0) {
      NotRecognized();
      LogEntry();
      Forward();
    } else if (digits == 0) {
      calls_.clear();
      if (!body_.empty()) calls_.push_back(body_);
      while (!IsEndLine(body_) && in_.ReadLine(body_)) {
        if (IsEndLine(body_)) break;
        if (body_.compare(0, 2, "R:") == 0 || Trim(body_).empty()) continue;
        if (calls_.size() == 25) break;
        calls_.push_back(body_);
      }
      for (std::string& line : calls_) {
        Upper(line);
        line = FirstCallWord(Trim(line));
      }
      List();
      AfterReply();
    } else if (digits > 1) {
      calls_ = words;
      List();
      AfterReply();
    } else if (!words.empty()) {
      Single(words[0]);
      AfterReply();
    } else {
      NotRecognized();
      LogEntry();
      Forward();
    }
  }

  std::string Head() const { return "SP " + address_ + " < " + from_ + "\r\n"; }

  // The white-pages lookup of one call: the record line, or empty when none.
  void Lookup(const std::string& call, std::string& answer) {
    answer.clear();
    size_t end = call.find_last_not_of(' ');
    if (end == std::string::npos) return;
    int group = Group(static_cast<unsigned char>(end >= 1 ? call[end - 1] : call[0]));
    if (group < 0) return;
    std::string name = wp_ + static_cast<char>('0' + group) + call.back() + ".WP";
    int fd = Open(name, O_RDWR | O_CREAT);
    int64_t size = Length(fd);
    if (size > static_cast<int64_t>(kveldor::kWpFileLimit)) {
      Close(fd);
      return;
    }
    ReadWhole(fd, text_, static_cast<size_t>(size));
    std::string key = "C~" + call;
    std::string_view text(text_.data(), static_cast<size_t>(size));
    size_t found = kveldor::FindInText(text, key);
    if (size < 4) {
      Close(fd);
      unlink(name.c_str());
      found = std::string_view::npos;
    } else {
      if (found != std::string_view::npos) {
        size_t line_end = text.find('\n', found);
        if (line_end != std::string_view::npos) answer.assign(text.substr(found, line_end - found));
        Close(fd);
        return;
      }
      Close(fd);
    }
    if (call[0] == '/') return;  // a BBS command, never forwarded
    forwarded_ += " :" + call;
    forward_body_ += call + " " + forward_tail_ + "\r\n";
    answer = "No Wpage data on file for " + call;
  }

  void Single(const std::string& call) {
    int out = Open("TOLMA.OUT", O_WRONLY | O_APPEND | O_CREAT);
    Write(out, Head());
    Lookup(call, answer_);
    Write(out, "Accepted > " + subject_ + "\r\nHello " + sender_ + ", the Wpage data you requested is\r\n\r\n");
    Close(out);
    out = Open("TOLMA.OUT", O_WRONLY | O_APPEND | O_CREAT);
    Write(out, answer_ + "\r\n\r\n");
    Close(out);
  }

  void List() {
    if (calls_.empty()) {
      int out = Open("TOLMA.OUT", O_WRONLY | O_APPEND | O_CREAT);
      Write(out, Head() + "No requests found > " + subject_ + "\r\nUnable to find any requests\r\n\r\n");
      Close(out);
      status_ = "No requests found >";
      return;
    }
    for (size_t k = 0; k < calls_.size(); ++k) {
      int out = -1;
      if (k == 0) {
        out = Open("TOLMA.OUT", O_WRONLY | O_APPEND | O_CREAT);
        Write(out, Head());
      }
      if (calls_[k].empty()) answer_ = "No call found";
      else Lookup(calls_[k], answer_);
      if (k == 0) {
        Write(out, "Accepted > Wpage request\r\nHello " + sender_ + ", the Wpage data you requested is\r\n\r\n");
        Close(out);
      }
      out = Open("TOLMA.OUT", O_WRONLY | O_APPEND | O_CREAT);
      Write(out, answer_ + "\r\n\r\n");
      Close(out);
    }
  }

  void Information() {
    int out = Open("TOLMA.OUT", O_WRONLY | O_APPEND | O_CREAT);
    Write(out, Head());
    const std::string name = work_ + "KVELDOR.REP";
    int info = Open(name, O_WRONLY | O_APPEND | O_CREAT);
    int64_t length = Length(info);
    Close(info);
    if (length <= 3) {
      Close(out);
      out = Open("TOLMA.OUT", O_WRONLY | O_APPEND | O_CREAT);
      Write(out, "File not available\r\n\r\n");
      Close(out);
      return;
    }
    info = Open(name, O_RDONLY);
    size_t count = static_cast<size_t>(std::min<int64_t>(length - 1, kveldor::kMaxInformationText));
    ReadWhole(info, text_, count);
    Close(info);
    Write(out, "Accepted > Information\r\nHello " + sender_ + ", the Wpage information you requested is\r\n\r\n");
    Close(out);
    out = Open("TOLMA.OUT", O_WRONLY | O_APPEND | O_CREAT);
    iovec parts[2] = {{text_.data(), count}, {const_cast<char*>("\r\n\r\n"), 4}};
    if (writev(out, parts, 2) != static_cast<ssize_t>(count + 4)) Fail("cannot write", "TOLMA.OUT");
    Close(out);
  }

  void NotRecognized() {
    int out = Open("TOLMA.OUT", O_WRONLY | O_APPEND | O_CREAT);
    Write(out, Head() + "Not recognized > " + subject_ + "\r\nMIRSAL@" + bbs_ +
                   " has found a message from you we cannot process \r\n"
                   "  Possibly your request is not formatted properly, please try again\r\n"
                   "  or use Subject: I or INFO for help. \r\n\r\n" +
                   kIdent + "\r\n\r\n/EX\r\n");
    Close(out);
  }

  void AfterReply() {
    Rotate();
    Trailer();
    LogEntry();
    Forward();
  }

  void Rotate() {
    const std::string name = work_ + "ROTATE.TRL";
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    rotation_.Reset(fd);
    std::string counter;
    if (!rotation_.ReadLine(counter)) {
      Close(fd);
      return;
    }
    long n = std::strtol(counter.c_str(), nullptr, 10);
    if (n < 1) n = 2;
    for (long i = 2;; ++i) {
      if (!rotation_.ReadLine(line_)) {
        Close(fd);
        return;
      }
      if (!line_.empty()) rotating_ = line_;
      if (rotation_.AtEnd()) {
        n = 1;
        break;
      }
      if (i >= n) break;
    }
    Close(fd);
    std::string next = " " + std::to_string(n + 1);
    if (next.size() > counter.size()) return;
    next.resize(counter.size(), ' ');
    fd = Open(name, O_RDWR | O_CREAT);
    if (pwrite(fd, next.data(), next.size(), 0) != static_cast<ssize_t>(next.size())) Fail("cannot write", name);
    Close(fd);
  }

  void Trailer() {
    int out = Open("TOLMA.OUT", O_WRONLY | O_APPEND | O_CREAT);
    const std::string name = work_ + "KVELDOR.TRL";
    Close(Open(name, O_WRONLY | O_APPEND | O_CREAT));
    int fd = Open(name, O_RDONLY);
    trailer_.Reset(fd);
    std::string text;
    while (trailer_.ReadLine(line_)) text += line_ + "\r\n";
    text += "\r\n" + rotating_ + "\r\n" + kIdent + "\r\n/EX\r\n";
    Write(out, text);
    Close(fd);
    Close(out);
  }

  void LogEntry() {
    std::string entry = kStamp + subject_ + " ** " + status_ + " **\r\nRefer to message " + header_ + "\r\n";
    if (!forwarded_.empty()) entry += "Forwarded The Following to " + forward_to_ + "\r\n" + forwarded_;
    entry += "\r\n";
    entry += kSeparator;
    int log = Open(log_name_, O_WRONLY | O_APPEND | O_CREAT);
    Write(log, entry);
    Close(log);
    status_ = "OK";
  }

  void Forward() {
    if (forward_body_.empty()) return;
    std::string text = "SP " + forward_to_ + " $ < " + sender_ + "\r\n" + forward_subject_ + "\r\n";
    if (route_.compare(0, 2, "R:") == 0) text += route_ + "\r\n";
    text += "\r\n" + forward_body_ + "\r\n/EX\r\n";
    int out = Open("TOLMA.OUT", O_WRONLY | O_APPEND | O_CREAT);
    Write(out, text);
    Close(out);
  }

  std::string request_name_, log_name_;
  std::string bbs_, from_, work_, wp_, forward_to_, forward_tail_, forward_subject_;
  LineReader in_, rotation_, trailer_;
  std::string header_, sender_, address_, subject_, route_, body_, line_, answer_;
  std::string status_ = "OK", rotating_, forwarded_, forward_body_;
  std::vector<std::string> words_, calls_;
  std::vector<char> text_;
};

}  // namespace

int main() {
  static Floor floor;  // holds three 64 KiB line buffers: kept off the stack
  return floor.Run();
}
