#include "platform/real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <utility>

#include "platform/dos_path_resolution.h"
#include "platform/error.h"
#include "platform/kept_file_handles.h"
#include "platform/kept_files.h"
#include "platform/kept_text_reader.h"

namespace kveldor {
namespace {

[[noreturn]] void ThrowErrno(int e, const std::string& path) {
  bool parent_missing = false;
  if (e == ENOENT) {
    size_t slash = path.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat st;
    parent_missing = stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
  }
  throw KveldorError(ErrorNumberForErrno(e, parent_missing));
}

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

class RealFileLock : public FileLock {
 public:
  explicit RealFileLock(int fd) : fd_(fd) {}

 private:
  Fd fd_;
};

}  // namespace

RealFileSystem::RealFileSystem(std::string base_directory)
    : base_(std::move(base_directory)), kept_(std::make_unique<KeptFiles>()) {
  if (base_.empty()) base_ = ".";
  if (base_.back() != '/') base_ += '/';
}

RealFileSystem::~RealFileSystem() = default;

std::string RealFileSystem::DirectPath(const std::string& name) const { return DirectDosPath(base_, name); }

std::string RealFileSystem::Resolve(const std::string& name) const { return ResolveDosPath(base_, name); }

// Every file is opened without blocking, so a FIFO or a device never holds
// the run up, and anything but a regular file is refused with the number a
// directory gets. A regular file then gets its blocking mode back (of the
// flags F_SETFL sets, O_APPEND is the only other one an open here asks for).
// A file opened for reading and writing (the rotation file, read and
// rewritten for every request) is read without moving its access time, which
// after each of the run's own writes would cost an inode update a request;
// only the file's owner may ask for that, anyone else reads as usual.
int RealFileSystem::Checked(int fd, int flags, struct stat* out) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    throw KveldorError(ErrorNumberForErrno(e, false));
  }
  const int blocking = flags & O_APPEND;
  const bool no_atime =
      S_ISREG(st.st_mode) && (flags & O_ACCMODE) == O_RDWR && fcntl(fd, F_SETFL, blocking | O_NOATIME) == 0;
  if (!S_ISREG(st.st_mode) || (!no_atime && fcntl(fd, F_SETFL, blocking) != 0)) {
    close(fd);
    throw KveldorError(S_ISREG(st.st_mode) ? err::kDeviceIo : err::kPathFileAccess);
  }
  if (out) *out = st;
  return fd;
}

int RealFileSystem::OpenOrThrow(const std::string& path, int flags, struct stat* st) const {
  for (;;) {
    int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd >= 0) return Checked(fd, flags, st);
    if (errno == EINTR) continue;
    // A socket, a FIFO opened for writing without a reader, a device without
    // its driver: all special files.
    if (errno == ENXIO || errno == ENODEV) throw KveldorError(err::kPathFileAccess);
    ThrowErrno(errno, path);
  }
}

// Most names exist as written: opening them straight away saves resolving the
// name first. Only when that fails (absent, another letter case, a file still
// to be created) is the name resolved and opened as before.
int RealFileSystem::OpenName(const std::string& name, int flags, struct stat* st, bool* direct) const {
  const std::string direct_path = DirectPath(name);
  int fd;
  do fd = open(direct_path.c_str(), (flags & ~O_CREAT) | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    if (direct) *direct = true;
    return Checked(fd, flags, st);
  }
  const std::string path = Resolve(name);
  if (direct) *direct = path == direct_path;
  return OpenOrThrow(path, flags, st);
}

std::shared_ptr<KeptDescriptor> RealFileSystem::Acquire(const std::string& name, const std::string& path, int flags,
                                                        struct stat& st, bool stat_done) {
  const int access = flags & (O_ACCMODE | O_APPEND);
  if (auto kept = kept_->Reuse(path, access, st, stat_done)) return kept;
  bool direct = false;
  const int fd = OpenName(name, flags, &st, &direct);
  auto opened = std::make_shared<KeptDescriptor>(fd, access, st);
  if (direct) kept_->Keep(path, opened);
  return opened;
}

bool RealFileSystem::Found(const std::string& name) {
  if (name.find('\0') != std::string::npos) return false;
  struct stat st;
  if (stat(DirectPath(name).c_str(), &st) == 0) return S_ISREG(st.st_mode);
  return stat(Resolve(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t RealFileSystem::SizeOf(const std::string& name) {
  if (name.find('\0') != std::string::npos) return -1;
  struct stat st;
  if (stat(DirectPath(name).c_str(), &st) != 0 && stat(Resolve(name).c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::unique_ptr<TextReader> RealFileSystem::OpenText(const std::string& name) {
  const std::string path = DirectPath(name);
  struct stat st;
  const bool stat_done = stat(path.c_str(), &st) == 0;
  auto file = Acquire(name, path, O_RDONLY, st, stat_done);
  return ReadKeptText(std::move(file), st);
}

std::unique_ptr<AppendFile> RealFileSystem::OpenAppend(const std::string& name) {
  const std::string path = DirectPath(name);
  struct stat st;
  auto file = Acquire(name, path, O_WRONLY | O_APPEND | O_CREAT, st, false);
  auto kept = kept_->NameOf(path, file);
  return MakeKeptAppendFile(std::move(file), std::move(kept), static_cast<uint64_t>(st.st_size));
}

std::unique_ptr<RawFile> RealFileSystem::OpenRaw(const std::string& name, bool writable) {
  const std::string path = DirectPath(name);
  struct stat st;
  const bool stat_done = !writable && stat(path.c_str(), &st) == 0;
  auto file = Acquire(name, path, writable ? O_RDWR | O_CREAT : O_RDONLY, st, stat_done);
  auto kept = kept_->NameOf(path, file);
  return MakeKeptRawFile(std::move(file), std::move(kept), static_cast<uint64_t>(st.st_size));
}

std::string RealFileSystem::ExistingPath(const std::string& name, struct stat& st) const {
  std::string direct = DirectPath(name);
  if (stat(direct.c_str(), &st) == 0) return direct;
  std::string path = Resolve(name);
  if (stat(path.c_str(), &st) == 0) return path;
  if (errno == ENOENT || errno == ENOTDIR) return std::string();
  ThrowErrno(errno, path);
}

int RealFileSystem::OpenDirectory(const std::string& name) const {
  std::string path = name.empty() ? base_ : Resolve(name);
  for (;;) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != EINTR) ThrowErrno(errno, path);
  }
}

void RealFileSystem::Remove(const std::string& name) {
  if (unlink(DirectPath(name).c_str()) == 0) return;  // a directory fails here (EISDIR)
  std::string path = Resolve(name);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw KveldorError(err::kPathFileAccess);
  if (unlink(path.c_str()) != 0) ThrowErrno(errno, path);
}

void RealFileSystem::Truncate(const std::string& name, uint64_t length) {
  if (truncate(DirectPath(name).c_str(), static_cast<off_t>(length)) == 0) return;
  std::string path = Resolve(name);
  if (truncate(path.c_str(), static_cast<off_t>(length)) != 0) ThrowErrno(errno, path);
}

std::unique_ptr<FileLock> RealFileSystem::TryLock(const std::string& name) {
  return LockOrNull(OpenName(name, O_RDONLY));
}

std::unique_ptr<FileLock> RealFileSystem::TryLockDirectory(const std::string& name) {
  return LockOrNull(OpenDirectory(name));
}

bool RealFileSystem::Denotes(const std::string& name, const FileIdentity& file) {
  struct stat st;
  return !ExistingPath(name, st).empty() && IdentityOf(st) == file;
}

RemoveOutcome RealFileSystem::RemoveIfDenotes(const std::string& name, const FileIdentity& file) {
  return RemoveIfStill(name, file, false, 0);
}

RemoveOutcome RealFileSystem::RemoveIfEmpty(const std::string& name, const FileIdentity& file) {
  return RemoveIfStill(name, file, true, 0);
}

// The change time is taken from the stat made just before the unlink, so a
// rewrite begun after the file was read keeps it too. A change time in the
// future (another host's clock) counts as a change just now.
bool RealFileSystem::RemoveIfUnchangedFor(const std::string& name, const FileIdentity& file, int seconds) {
  return RemoveIfStill(name, file, false, seconds) == RemoveOutcome::kRemoved;
}

// The name is looked at, then unlinked. A file put under the name between
// the two would be removed in its place, and bytes appended between them
// would go with the file; the run lock and a BBS that writes a request file
// only when there is none, and imports the import file whole, leave nobody
// to do that.
RemoveOutcome RealFileSystem::RemoveIfStill(const std::string& name, const FileIdentity& file, bool only_empty,
                                            int unchanged_for) {
  struct stat st;
  std::string path = ExistingPath(name, st);
  if (path.empty()) return RemoveOutcome::kNoFile;
  if (IdentityOf(st) != file || (only_empty && st.st_size != 0)) return RemoveOutcome::kOtherFile;
  // An empty file reached through a link (a sysop's link to where the BBS
  // takes its mail in) stays: unlinking the name would remove the link.
  struct stat own;
  if (only_empty && (lstat(path.c_str(), &own) != 0 || IdentityOf(own) != file)) return RemoveOutcome::kOtherFile;
  if (unchanged_for > 0) {
    timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return RemoveOutcome::kOtherFile;
    const bool settled = now.tv_sec - st.st_ctim.tv_sec > unchanged_for ||
                         (now.tv_sec - st.st_ctim.tv_sec == unchanged_for && now.tv_nsec >= st.st_ctim.tv_nsec);
    if (!settled) return RemoveOutcome::kOtherFile;
  }
  if (unlink(path.c_str()) == 0) return RemoveOutcome::kRemoved;
  if (errno == EACCES || errno == EPERM || errno == EROFS) return RemoveOutcome::kRefused;
  if (errno == ENOENT) return RemoveOutcome::kNoFile;
  ThrowErrno(errno, path);
}

std::vector<ListedFile> RealFileSystem::ListFiles(const std::string& directory) {
  const int fd = OpenDirectory(directory);
  DIR* stream = fdopendir(fd);
  if (!stream) {
    const int failure = errno;
    close(fd);
    throw KveldorError(ErrorNumberForErrno(failure, false));
  }
  std::vector<ListedFile> listed;
  errno = 0;
  while (dirent* e = readdir(stream)) {
    struct stat st;
    if (fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
      listed.push_back({e->d_name, static_cast<uint64_t>(st.st_size),
                        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    errno = 0;
  }
  const int failure = errno;
  closedir(stream);
  if (failure != 0) throw KveldorError(ErrorNumberForErrno(failure, false));
  return listed;
}

void RealFileSystem::SyncDirectory(const std::string& name) {
  Fd dir(OpenDirectory(name));
  // A file system that cannot sync a directory says EINVAL: nothing to flush.
  for (;;) {
    if (fsync(dir.get()) == 0 || errno == EINVAL) return;
    if (errno != EINTR) throw KveldorError(ErrorNumberForErrno(errno, false));
  }
}

std::unique_ptr<FileLock> RealFileSystem::LockOrNull(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    close(fd);
    if (e == EWOULDBLOCK) return nullptr;
    throw KveldorError(ErrorNumberForErrno(e, false));
  }
  return std::make_unique<RealFileLock>(fd);
}

}  // namespace kveldor