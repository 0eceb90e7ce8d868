#include "tools/fbb/fbb_adapter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/text.h"
#include "tools/common/descriptor_io.h"
#include "tools/fbb/fbb_dialect.h"

namespace kveldor::fbb {
namespace {

// FBB drops an import lock older than an hour; so does the adapter.
constexpr time_t kStaleLockSeconds = 3600;

using tools::Descriptor;
using tools::ParentDirectory;
using tools::SyncDirectory;

std::string Failure(const std::string& what, const std::string& path) { return tools::SystemFailure(what, path); }

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The whole file; false when it cannot be read. A missing file reads empty.
bool ReadFile(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return true;
    error = Failure("cannot read", path);
    return false;
  }
  if (!tools::ReadToEnd(fd.get(), text)) {
    error = Failure("cannot read", path);
    return false;
  }
  return true;
}

// Writes a new file under a temporary name and renames it into place, so the
// file is either absent or whole.
bool CreateWhole(const std::string& path, const std::string& text, std::string& error) {
  return tools::ReplaceWhole(path, ParentDirectory(path) + "/.new-" + std::to_string(getpid()), text, error);
}

// Appends text whole or not at all: a failed write is cut back off.
bool AppendWhole(int fd, const std::string& text, const std::string& path, std::string& error) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error = Failure("cannot read the size of", path);
    return false;
  }
  if (!tools::WriteAll(fd, text) || fsync(fd) != 0) {
    error = Failure("cannot write", path);
    if (ftruncate(fd, st.st_size) != 0) error += " (and cannot cut it back)";
    return false;
  }
  return true;
}

bool AppendFile(const std::string& path, const std::string& text, std::string& error) {
  Descriptor fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (fd.get() < 0) {
    error = Failure("cannot open", path);
    return false;
  }
  return AppendWhole(fd.get(), text, path, error);
}

// What must go before new messages so that a message someone left without its
// end line does not swallow them: a line end and an end line.
std::string CloseTornTail(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size == 0) return {};
  const off_t length = std::min<off_t>(st.st_size, 1024);
  std::string tail(static_cast<size_t>(length), '\0');
  if (pread(fd, tail.data(), tail.size(), st.st_size - length) != length) return {};
  std::string prefix = tail.back() == '\n' ? "" : "\r\n";
  size_t end = tail.find_last_not_of("\r\n \t");
  if (end == std::string::npos) return prefix;
  size_t start = tail.find_last_of("\r\n", end);
  start = start == std::string::npos ? 0 : start + 1;
  if (UpperCase(tail.substr(start, 3)) != "/EX") prefix += "/EX\r\n";
  return prefix;
}

// FBB's import lock, held while the adapter appends to the import file.
class ImportLock {
 public:
  ImportLock(const std::string& import_file, int wait_ms, std::string& error) : path_(FbbLockName(import_file)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        close(fd);
        held_ = true;
        return;
      }
      if (errno != EEXIST) {
        error = Failure("cannot create the import lock", path_);
        return;
      }
      struct stat st;
      if (stat(path_.c_str(), &st) == 0 && time(nullptr) - st.st_mtime > kStaleLockSeconds) {
        unlink(path_.c_str());
        continue;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        error = "FBB's import file is locked (" + path_ + ")";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~ImportLock() {
    if (held_) unlink(path_.c_str());
  }
  bool held() const { return held_; }

 private:
  std::string path_;
  bool held_ = false;
};

enum class HandOver { kNothing, kDone, kFailed };

// Moves the replies waiting in FBB.OUT into FBB's import file. Messages FBB
// would refuse, and text that is no whole message, go to FBB.REJ instead.
HandOver HandOverReplies(const AdapterSettings& settings, long& refused, std::vector<std::string>& notes) {
  const std::string reply_path = settings.work_dir + "/" + kServerReplyFile;
  std::string text, error;
  if (!ReadFile(reply_path, text, error)) {
    notes.push_back(error);
    return HandOver::kFailed;
  }
  if (!Exists(reply_path)) return HandOver::kNothing;

  ReplyMessages split;
  SplitReplyFile(text, split);
  const std::string counter_path = settings.work_dir + "/" + kBidCounterFile;
  std::string counter_text;
  if (!ReadFile(counter_path, counter_text, error)) {
    notes.push_back(error);
    return HandOver::kFailed;
  }
  const unsigned long first_bid = std::strtoul(counter_text.c_str(), nullptr, 10);
  unsigned long last_bid = first_bid;
  std::string import_text, refused_text;
  for (const auto& message : split.messages) {
    std::string converted, reason;
    const std::string bid = WantsBid(message[0]) ? ForwardBid(last_bid + 1, settings.bbs_call) : std::string();
    if (FbbImportMessage(message, bid, converted, reason)) {
      if (!bid.empty()) ++last_bid;
      import_text += converted;
      continue;
    }
    ++refused;
    notes.push_back("a reply FBB would refuse is kept in " + std::string(kRejectFile) + ": " + reason);
    for (const std::string& line : message) refused_text += line + "\r\n";
  }
  long stray = 0;
  for (const std::string& line : split.left_over)
    if (!TrimBlanks(line).empty()) ++stray;
  if (stray > 0) {
    ++refused;
    notes.push_back(std::to_string(stray) + " lines of " + kServerReplyFile + " outside whole messages are kept in " +
                    kRejectFile);
    for (const std::string& line : split.left_over) refused_text += line + "\r\n";
  }

  // The counter moves on before the BIDs are used, so that none is given twice.
  if (last_bid != first_bid && !CreateWhole(counter_path, std::to_string(last_bid) + "\n", error)) {
    notes.push_back(error);
    return HandOver::kFailed;
  }
  if (!refused_text.empty() && !AppendFile(settings.work_dir + "/" + kRejectFile, refused_text, error)) {
    notes.push_back(error);
    return HandOver::kFailed;
  }
  if (!import_text.empty()) {
    ImportLock lock(settings.import_file, settings.import_lock_wait_ms, error);
    if (!lock.held()) {
      notes.push_back(error + "; the replies wait in " + kServerReplyFile);
      return HandOver::kFailed;
    }
    Descriptor fd(open(settings.import_file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
      notes.push_back(Failure("cannot open FBB's import file", settings.import_file));
      return HandOver::kFailed;
    }
    if (!AppendWhole(fd.get(), CloseTornTail(fd.get()) + import_text, settings.import_file, error)) {
      notes.push_back(error + "; the replies wait in " + kServerReplyFile);
      return HandOver::kFailed;
    }
  }
  if (unlink(reply_path.c_str()) != 0) notes.push_back(Failure("cannot remove (its replies are sent)", reply_path));
  SyncDirectory(settings.work_dir);
  return HandOver::kDone;
}

std::vector<std::string> QueuedRequests(const std::string& queue_dir) {
  std::vector<std::string> names;
  DIR* d = opendir(queue_dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 3 && name[0] != '.' && name.compare(name.size() - 3, 3, ".IN") == 0) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// A queue name that sorts after every earlier one: the time in nanoseconds.
std::string NewQueueName() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  char name[64];
  std::snprintf(name, sizeof name, "%010lld%09ld-%d.IN", static_cast<long long>(ts.tv_sec), ts.tv_nsec,
                static_cast<int>(getpid()));
  return name;
}

bool LockQueue(int fd, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

int RunAdapter(const AdapterSettings& settings, const std::string& fbb_request_file, const ServerRun& server,
               std::vector<std::string>& notes) {
  const std::string queue_dir = settings.work_dir + "/" + kQueueDirectory;
  const std::string request_path = settings.work_dir + "/" + kServerRequestFile;
  const std::string reply_path = settings.work_dir + "/" + kServerReplyFile;
  if (mkdir(queue_dir.c_str(), 0755) != 0 && errno != EEXIST) {
    notes.push_back(Failure("cannot create", queue_dir));
    if (!fbb_request_file.empty()) unlink(fbb_request_file.c_str());
    return kExitKeep;
  }

  // 1. FBB's request into the queue; only then may FBB's file go.
  std::string mine;
  if (!fbb_request_file.empty()) {
    std::string bytes, request, sender, error;
    if (!ReadFile(fbb_request_file, bytes, error)) {
      notes.push_back(error);
    } else if (!ServerRequestFromFbb(bytes, request, sender, error)) {
      notes.push_back(fbb_request_file + ": " + error);
    } else {
      const std::string name = NewQueueName();
      if (CreateWhole(queue_dir + "/" + name, request, error)) mine = name;
      else notes.push_back(error);
    }
    unlink(fbb_request_file.c_str());
  }

  // 2. One adapter at a time works the queue.
  Descriptor queue_lock(open(queue_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (queue_lock.get() < 0 || !LockQueue(queue_lock.get(), settings.queue_lock_wait_ms)) {
    notes.push_back("another run holds " + queue_dir + "; the request waits there");
    return kExitKeep;
  }

  // 3. A request left in FBB.IN was cut short: its output goes, it is queued again first.
  if (Exists(request_path)) {
    if (Exists(reply_path) && unlink(reply_path.c_str()) != 0) {
      notes.push_back(Failure("cannot remove the output of an unfinished run", reply_path));
      return kExitKeep;
    }
    const std::string again = queue_dir + "/0000000000000000000-" + std::to_string(getpid()) + ".IN";
    if (rename(request_path.c_str(), again.c_str()) != 0) {
      notes.push_back(Failure("cannot queue again", request_path));
      return kExitKeep;
    }
    SyncDirectory(settings.work_dir);
    notes.push_back("an unfinished request is answered again");
  }

  // 4. Replies still waiting go first; the server runs only once they are gone.
  long refused = 0;
  if (HandOverReplies(settings, refused, notes) == HandOver::kFailed) return kExitKeep;

  // 5. The queue, oldest first, one request per server run.
  bool mine_done = false;
  for (const std::string& name : QueuedRequests(queue_dir)) {
    const std::string queued = queue_dir + "/" + name;
    if (rename(queued.c_str(), request_path.c_str()) != 0) {
      notes.push_back(Failure("cannot take up", queued));
      continue;
    }
    const int status = server();
    if (Exists(request_path)) {
      // Not answered: whatever it wrote goes, the request waits for the next run.
      unlink(reply_path.c_str());
      if (rename(request_path.c_str(), queued.c_str()) != 0) {
        notes.push_back(Failure("cannot put back", request_path));
        return kExitKeep;
      }
      notes.push_back("the server ended with status " + std::to_string(status) +
                      " (see ERROR.LOG); the request waits in " + queued);
      continue;
    }
    refused = 0;
    const HandOver handed = HandOverReplies(settings, refused, notes);
    if (handed == HandOver::kFailed) break;
    if (name == mine) mine_done = refused == 0;
  }
  if (fbb_request_file.empty()) return QueuedRequests(queue_dir).empty() && !Exists(reply_path) ? kExitHandedOver : kExitKeep;
  return mine_done ? kExitHandedOver : kExitKeep;
}

}  // namespace kveldor::fbb
