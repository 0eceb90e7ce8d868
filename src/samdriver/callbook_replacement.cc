#include "samdriver/callbook_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "samdriver/callbook_error.h"

namespace kveldor {
namespace {

constexpr const char* kNewInfix = ".new-";
constexpr size_t kUniqueLength = 6;  // the XXXXXX of mkstemp

// The new file while it is filled; an interrupt (Ctrl-C, a hang-up, a TERM)
// removes it before the process ends. A SIGKILL leaves it for the next change.
char g_unfinished_file[4096];

extern "C" void RemoveUnfinishedFile(int signal_number) {
  if (g_unfinished_file[0]) unlink(g_unfinished_file);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

std::string Failure(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Removes what killed changes left beside target; the caller holds the lock.
void RemoveLeftovers(const std::string& target) {
  const std::string folder = FolderOf(target), base = NameOf(target);
  std::vector<std::string> found;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d))
      if (IsLeftoverOfChange(base, e->d_name)) found.push_back(e->d_name);
    closedir(d);
  }
  for (const std::string& name : found) unlink((folder + "/" + name).c_str());
  if (!found.empty()) SyncFolder(folder);
}

}  // namespace

bool IsLeftoverOfChange(const std::string& base, const std::string& name) {
  const std::string prefix = base + kNewInfix;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = name.substr(prefix.size());
  return rest.size() == kUniqueLength || rest == rest.substr(0, kUniqueLength) + "-journal";
}

CallbookReplacement::CallbookReplacement(const std::string& target) : target_(target) {
  struct stat old_file;
  const bool had_file = stat(target.c_str(), &old_file) == 0;
  const mode_t mask = umask(0);
  umask(mask);
  const mode_t mode = had_file ? (old_file.st_mode & 07777) : (0666 & ~mask);

  const std::string lock = target + ".lock";
  lock_fd_ = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666 & ~mask);
  // A lock another user made is locked through a descriptor for reading.
  if (lock_fd_ < 0 && errno == EACCES) lock_fd_ = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  if (lock_fd_ < 0) throw CallbookError(Failure(target + ": cannot open its lock " + lock));
  while (flock(lock_fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const std::string failure = Failure(target + ": cannot lock " + lock);
    close(lock_fd_);
    throw CallbookError(failure);
  }
  RemoveLeftovers(target);

  std::string pattern = target + kNewInfix + std::string(kUniqueLength, 'X');
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    const std::string failure = Failure(target + ": cannot make a new file beside it");
    close(lock_fd_);
    throw CallbookError(failure);
  }
  path_ = pattern;
  fchmod(fd, mode);
  // Run as root over another user's callbook, the new file stays theirs.
  if (had_file && geteuid() == 0) {
    [[maybe_unused]] const int kept_owner = fchown(fd, old_file.st_uid, old_file.st_gid);
  }
  close(fd);
  if (path_.size() < sizeof g_unfinished_file) {
    std::memcpy(g_unfinished_file, path_.c_str(), path_.size() + 1);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, RemoveUnfinishedFile);
  }
}

CallbookReplacement::~CallbookReplacement() {
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
  g_unfinished_file[0] = '\0';
  if (!committed_) unlink(path_.c_str());
  close(lock_fd_);
}

bool CallbookReplacement::TargetExists() const {
  struct stat st;
  return lstat(target_.c_str(), &st) == 0;
}

void CallbookReplacement::Commit(bool only_if_free) {
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    const std::string failure = Failure(path_ + ": cannot be written to disk");
    if (fd >= 0) close(fd);
    throw CallbookError(failure);
  }
  close(fd);
  if (only_if_free) {
    // A link never replaces a name that is taken. Where the file system has
    // no links, a rename under the lock does, once the name is seen free.
    if (link(path_.c_str(), target_.c_str()) == 0) {
      unlink(path_.c_str());
    } else if (errno == EEXIST || ((errno == EPERM || errno == EOPNOTSUPP) && TargetExists())) {
      throw CallbookError(target_ + " already exists");
    } else if ((errno != EPERM && errno != EOPNOTSUPP) || rename(path_.c_str(), target_.c_str()) != 0) {
      throw CallbookError(Failure(target_ + ": cannot be made"));
    }
  } else if (rename(path_.c_str(), target_.c_str()) != 0) {
    throw CallbookError(Failure(target_ + ": cannot be replaced"));
  }
  committed_ = true;
  SyncFolder(FolderOf(target_));
}

}  // namespace kveldor
