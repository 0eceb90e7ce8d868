#include "platform/real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <unordered_map>
#include <memory>
#include <utility>

#include "platform/error.h"

namespace kveldor {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of dir that matches name ignoring case; the smallest such name when
// several do, so the choice never depends on the directory's order.
std::string MatchInDirectory(const std::string& dir, const std::string& name) {
  if (Exists(dir + name)) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (SameIgnoringCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  closedir(d);
  return best.empty() ? name : best;
}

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

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { if (fd_ >= 0) close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void WriteAll(int fd, std::string_view bytes, off_t offset, bool positioned) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = positioned ? pwrite(fd, bytes.data() + done, bytes.size() - done, offset + done)
                           : write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw KveldorError(ErrorNumberForErrno(errno, false));
    }
    done += static_cast<size_t>(n);
  }
}

struct stat StatOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) throw KveldorError(ErrorNumberForErrno(errno, false));
  return st;
}

uint64_t LengthOf(int fd) { return static_cast<uint64_t>(StatOf(fd).st_size); }

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Reads from offset up to the end of the file or until limit bytes are in
// out; returns the count read. A regular file gives fewer bytes than asked
// for only at its end, so with at_short_read that ends the reading.
size_t ReadUpTo(int fd, char* out, size_t limit, off_t offset, bool at_short_read = false) {
  size_t done = 0;
  while (done < limit) {
    ssize_t n = pread(fd, out + done, limit - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw KveldorError(ErrorNumberForErrno(errno, false));
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
    if (at_short_read) break;
  }
  return done;
}

// A text file of at most this many bytes is read whole in one read.
constexpr size_t kLargestWholeText = 64 * 1024;
// Appended bytes whose write-back is started in one go.
constexpr size_t kWriteBackStep = 256 * 1024;

// Kept names at most: room for a full set of white-pages files (10 groups of
// 36) and the run's own files. Each holds up to two descriptors, and all of
// them together never more than half of what the process may have open.
constexpr size_t kMostKeptPaths = 512;

}  // namespace

// One open descriptor and what its open found: the file and what decides
// whether an open of it succeeds (type and permission bits, owner, group).
struct KeptDescriptor {
  KeptDescriptor(int descriptor, int access, const struct stat& st)
      : fd(descriptor), flags(access), dev(st.st_dev), ino(st.st_ino), mode(st.st_mode), uid(st.st_uid),
        gid(st.st_gid), seen_ctime(st.st_ctim) {}
  Fd fd;
  int flags;  // O_WRONLY | O_APPEND, O_RDONLY or O_RDWR
  dev_t dev;
  ino_t ino;
  mode_t mode;
  uid_t uid;
  gid_t gid;
  // The change time last seen; not trusted once this process has written the
  // file since, for its own write moved it to a time not seen.
  timespec seen_ctime;
  bool ctime_trusted = true;
  // Bytes appended through this descriptor since their write-back was last started.
  size_t unstarted = 0;
  // A read-only shared mapping of the file's first mapped bytes (a descriptor
  // for reading only): the page cache itself, which a write through any
  // descriptor or mapping changes, so it always holds what a read gives.
  const char* map = nullptr;
  size_t mapped = 0;
  bool map_refused = false;  // on a file system where it could differ from a read

  ~KeptDescriptor() {
    if (map) munmap(const_cast<char*>(map), mapped);
  }
  // The mapping, covering at least count bytes; nullptr when there is none.
  const char* MappedFor(size_t count);

  FileIdentity Identity() const { return {static_cast<uint64_t>(dev), static_cast<uint64_t>(ino)}; }
  // True when an open of the name, whose stat is st, would reach this file
  // with the same outcome. A change time moved by anyone but this process
  // (a chmod and back, an ACL, an immutable flag) counts as a change.
  bool Fits(const struct stat& now) const {
    return S_ISREG(now.st_mode) && now.st_dev == dev && now.st_ino == ino && now.st_mode == mode &&
           now.st_uid == uid && now.st_gid == gid && (!ctime_trusted || SameTime(now.st_ctim, seen_ctime));
  }
};

namespace {

// True for a file on a file system whose reads and shared mappings go to one
// page cache. Elsewhere (a network or FUSE file system reading past the cache)
// a mapping could show other bytes than a read.
bool ReadsAndMapsAlike(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // F2FS
      return true;
    default:
      return false;
  }
}

}  // namespace

const char* KeptDescriptor::MappedFor(size_t count) {
  if (count == 0 || flags != O_RDONLY) return nullptr;
  if (map && mapped >= count) return map;
  if (map_refused) return nullptr;
  if (!map && !ReadsAndMapsAlike(fd.get())) {
    map_refused = true;
    return nullptr;
  }
  if (map) munmap(const_cast<char*>(map), mapped);
  map = nullptr;
  mapped = 0;
  void* at = mmap(nullptr, count, PROT_READ, MAP_SHARED, fd.get(), 0);
  if (at == MAP_FAILED) return nullptr;
  map = static_cast<const char*>(at);
  mapped = count;
  return map;
}

// What is kept for one name: a descriptor for appending and one for reading
// (read-only, or for reading and writing).
struct KeptName {
  std::shared_ptr<KeptDescriptor> append, read;

  // This process wrote the file: its change time is unknown.
  void Written() {
    for (KeptDescriptor* k : {append.get(), read.get()})
      if (k) k->ctime_trusted = false;
  }
};

struct KeptFiles {
  std::unordered_map<std::string, std::shared_ptr<KeptName>> paths;  // by the name as written, as a path
  size_t most_paths = kMostKeptPaths;
};

namespace {

class RealTextReader : public TextReader {
 public:
  // Reads the file through the descriptor from its start.
  explicit RealTextReader(std::shared_ptr<KeptDescriptor> file)
      : file_(std::move(file)), storage_(new char[kBufferSize]) {}
  // Reads a text already in memory: the whole file, taken from identity.
  // Holds a text already read whole (the identity that of the file read).
  // The descriptor it was read through stays open with the reader, so that
  // while it lives no other file can be given the file's inode number and
  // pass for it.
  RealTextReader(std::string text, FileIdentity identity, std::shared_ptr<KeptDescriptor> held)
      : text_(std::move(text)), in_memory_(true), identity_(identity), held_(std::move(held)) {}

  bool AtEnd() override { return !Fill(); }

  std::string ReadLine() override {
    if (!Fill()) throw KveldorError(err::kInputPastEnd);
    std::string line;
    for (;;) {
      if (!Fill()) return line;
      const char* start = data_ + pos_;
      size_t avail = end_ - pos_;
      size_t i = 0;
      while (i < avail && start[i] != '\r' && start[i] != '\n' && start[i] != 0x1A) ++i;
      line.append(start, std::min(i, limit_ - line.size()));
      pos_ += i;
      if (i == avail) continue;
      char c = data_[pos_];
      if (c == 0x1A) {
        ended_ = true;
        return line;
      }
      ++pos_;
      if (c == '\r' && Fill() && data_[pos_] == '\n') ++pos_;
      return line;
    }
  }

  void LimitLineLength(size_t limit) override { limit_ = limit; }
  FileIdentity Identity() override;

 private:
  // Makes at least one byte available; false at the end of the file or at Ctrl-Z.
  bool Fill() {
    if (ended_) return false;
    if (pos_ < end_) {
      if (data_[pos_] == 0x1A) ended_ = true;
      return !ended_;
    }
    size_t n = 0;
    if (in_memory_) {
      if (!text_given_) {
        data_ = text_.data();
        n = text_.size();
        text_given_ = true;
      }
    } else {
      n = ReadSome();
      data_ = storage_.get();
    }
    pos_ = 0;
    end_ = n;
    if (n == 0) ended_ = true;
    else if (data_[0] == 0x1A) ended_ = true;
    return !ended_;
  }
  size_t ReadSome();

  static constexpr size_t kBufferSize = 64 * 1024;
  std::shared_ptr<KeptDescriptor> file_;
  uint64_t offset_ = 0;  // of the next read: the descriptor may be shared
  // Left uninitialized: only the bytes a read has filled are ever looked at.
  std::unique_ptr<char[]> storage_;
  std::string text_;
  bool in_memory_ = false;
  bool text_given_ = false;
  FileIdentity identity_;
  std::shared_ptr<KeptDescriptor> held_;
  const char* data_ = nullptr;
  size_t pos_ = 0, end_ = 0;
  size_t limit_ = std::numeric_limits<size_t>::max();
  bool ended_ = false;
};

class RealAppendFile : public AppendFile {
 public:
  RealAppendFile(std::shared_ptr<KeptDescriptor> file, std::shared_ptr<KeptName> path,
                 uint64_t length_at_open)
      : file_(std::move(file)), path_(std::move(path)), length_at_open_(length_at_open) {}
  uint64_t Write(std::string_view bytes) override;
  uint64_t Length() override;
  void Sync() override;
  FileIdentity Identity() override { return file_->Identity(); }

 private:
  uint64_t EndOfLastWrite();
  void CutBack(size_t done);
  int fd() const;

  std::shared_ptr<KeptDescriptor> file_;
  std::shared_ptr<KeptName> path_;  // null when the file is not kept
  uint64_t length_at_open_;
  bool used_ = false;  // a write or a length taken: the length at open is history
};

class RealRawFile : public RawFile {
 public:
  RealRawFile(std::shared_ptr<KeptDescriptor> file, std::shared_ptr<KeptName> path,
              uint64_t length_at_open)
      : file_(std::move(file)), path_(std::move(path)), length_at_open_(length_at_open) {}
  uint64_t Length() override;
  void ReadInto(char* out, size_t count) override;
  void Seek(uint64_t offset) override { pos_ = offset; }
  void WriteAt(uint64_t offset, std::string_view bytes) override;
  FileIdentity Identity() override;
  void Look(size_t count, Looker look, void* context) override;

 private:
  std::shared_ptr<KeptDescriptor> file_;
  std::shared_ptr<KeptName> path_;
  uint64_t length_at_open_;
  bool used_ = false;
  uint64_t pos_ = 0;
};

class RealFileLock : public FileLock {
 public:
  explicit RealFileLock(int fd) : fd_(fd) {}

 private:
  Fd fd_;
};

}  // namespace

size_t RealTextReader::ReadSome() {
  const size_t n = ReadUpTo(file_->fd.get(), storage_.get(), kBufferSize, static_cast<off_t>(offset_));
  offset_ += n;
  return n;
}

FileIdentity RealTextReader::Identity() { return file_ ? file_->Identity() : identity_; }

int RealAppendFile::fd() const { return file_->fd.get(); }

uint64_t RealAppendFile::Write(std::string_view bytes) {
  used_ = true;
  if (bytes.empty()) return LengthOf(fd());
  if (path_) path_->Written();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      if (done > 0) CutBack(done);
      throw KveldorError(ErrorNumberForErrno(e, false));
    }
    done += static_cast<size_t>(n);
  }
  const uint64_t end = EndOfLastWrite();
  // The disk gets the appended bytes on their way while the run goes on, so
  // that the sync before the request file goes has little left to wait for.
  // Only when the write-back starts changes; a failure here changes nothing.
  file_->unstarted += bytes.size();
  if (file_->unstarted >= kWriteBackStep) {
    file_->unstarted = 0;
    sync_file_range(fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  return end;
}

// The first length asked for before any write is the one the open found.
uint64_t RealAppendFile::Length() {
  if (!std::exchange(used_, true)) return length_at_open_;
  return LengthOf(fd());
}

void RealAppendFile::Sync() {
  while (fdatasync(fd()) != 0)
    if (errno != EINTR) throw KveldorError(ErrorNumberForErrno(errno, false));
}

// Under O_APPEND the file offset is left just past the bytes the last write()
// put at the file's end, whoever else appends.
uint64_t RealAppendFile::EndOfLastWrite() {
  const off_t end = lseek(fd(), 0, SEEK_CUR);
  if (end < 0) throw KveldorError(ErrorNumberForErrno(errno, false));
  return static_cast<uint64_t>(end);
}

// Takes back the done bytes of a write that failed part-way, only when the
// file still ends with them: bytes another process appended after them are
// never cut. Nothing more can be done when this fails too.
void RealAppendFile::CutBack(size_t done) {
  const off_t end = lseek(fd(), 0, SEEK_CUR);
  struct stat st;
  if (end < static_cast<off_t>(done) || fstat(fd(), &st) != 0 || st.st_size != end) return;
  if (ftruncate(fd(), end - static_cast<off_t>(done)) != 0) return;
}

uint64_t RealRawFile::Length() {
  if (!std::exchange(used_, true)) return length_at_open_;
  return LengthOf(file_->fd.get());
}

void RealRawFile::ReadInto(char* out, size_t count) {
  used_ = true;
  if (ReadUpTo(file_->fd.get(), out, count, static_cast<off_t>(pos_)) != count)
    throw KveldorError(err::kInputPastEnd);
  pos_ += count;
}

void RealRawFile::WriteAt(uint64_t offset, std::string_view bytes) {
  used_ = true;
  if (path_) path_->Written();
  WriteAll(file_->fd.get(), bytes, static_cast<off_t>(offset), true);
}

FileIdentity RealRawFile::Identity() { return file_->Identity(); }

namespace {

// Where the guard below jumps back to from a SIGBUS; set only while it runs.
sigjmp_buf* bus_return = nullptr;

// A SIGBUS outside a look ends the process as it would without the handler.
void OnBusError(int) {
  if (bus_return) siglongjmp(*bus_return, 1);
  signal(SIGBUS, SIG_DFL);
  raise(SIGBUS);
}

// A fault on a mapped page is caught only while SIGBUS is not blocked (a
// blocked one kills the process). The handler goes in once, at the first
// look, and stays: installing it around each look would cost two system
// calls a lookup. SA_NODEFER leaves SIGBUS unblocked after the jump, so no
// signal mask needs saving. The program never blocks SIGBUS nor handles it
// otherwise.
bool BusErrorCaught() {
  static const bool caught = [] {
    sigset_t mask;
    if (sigprocmask(SIG_BLOCK, nullptr, &mask) != 0 || sigismember(&mask, SIGBUS) != 0) return false;
    struct sigaction on_bus = {};
    on_bus.sa_handler = OnBusError;
    sigemptyset(&on_bus.sa_mask);
    on_bus.sa_flags = SA_NODEFER;
    return sigaction(SIGBUS, &on_bus, nullptr) == 0;
  }();
  return caught;
}

// Calls look on bytes of a mapping; false when a page of them had gone (the
// file was cut short under the mapping) and look did not finish. look
// neither throws nor allocates, so nothing is left half done when the jump
// skips the rest of it.
bool LookGuarded(const char* bytes, size_t count, RawFile::Looker look, void* context) {
  sigjmp_buf here;
  bus_return = &here;
  volatile bool finished = false;
  if (sigsetjmp(here, 0) == 0) {
    look(context, std::string_view(bytes, count));
    finished = true;
  }
  bus_return = nullptr;
  return finished;
}

}  // namespace

// A file opened for reading only is looked at in place through its kept
// mapping: no copy. A file cut short under the mapping shows the bytes past
// its end as zeros within its last page and faults (SIGBUS) beyond it; so the
// look counts only while the file still holds all count bytes afterwards, and
// otherwise they are read as any other handle reads them.
void RealRawFile::Look(size_t count, Looker look, void* context) {
  used_ = true;
  if (BusErrorCaught()) {
    if (const char* bytes = file_->MappedFor(count)) {
      struct stat st;
      if (LookGuarded(bytes, count, look, context) && fstat(file_->fd.get(), &st) == 0 &&
          st.st_size >= static_cast<off_t>(count))
        return;
    }
  }
  RawFile::Look(count, look, context);
}

RealFileSystem::RealFileSystem(std::string base_directory)
    : base_(std::move(base_directory)), kept_(std::make_unique<KeptFiles>()) {
  if (base_.empty()) base_ = ".";
  if (base_.back() != '/') base_ += '/';
  rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    kept_->most_paths = std::min<size_t>(kMostKeptPaths, static_cast<size_t>(files.rlim_cur / 4));
}

RealFileSystem::~RealFileSystem() = default;

std::string RealFileSystem::DirectPath(const std::string& name, std::string* dos_path) const {
  if (name.find('\0') != std::string::npos) throw KveldorError(err::kBadFileName);
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    path.erase(0, 2);
  std::string direct = (!path.empty() && path[0] == '/') ? std::string("/") : base_;
  if (!path.empty()) direct.append(path, path[0] == '/' ? 1 : 0, std::string::npos);
  if (dos_path) *dos_path = std::move(path);
  return direct;
}

std::string RealFileSystem::Resolve(const std::string& name) const {
  std::string path;
  std::string direct = DirectPath(name, &path);
  if (path.empty()) return direct;
  // Fast path: the name as written exists.
  if (Exists(direct)) return direct;
  std::string resolved = path[0] == '/' ? "/" : base_;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) {
      if (part != "." && part != "..") part = MatchInDirectory(resolved, part);
      resolved += part;
      if (slash != std::string::npos) resolved += '/';
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return resolved;
}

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
  const std::string direct_path = DirectPath(name, nullptr);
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
  auto found = kept_->paths.find(path);
  if (found != kept_->paths.end()) {
    KeptName& kept = *found->second;
    std::shared_ptr<KeptDescriptor>& slot = (access & O_APPEND) ? kept.append : kept.read;
    const bool access_fits = slot && (slot->flags == access || (access == O_RDONLY && slot->flags == O_RDWR));
    if (access_fits && (stat_done || stat(path.c_str(), &st) == 0) && slot->Fits(st)) {
      slot->seen_ctime = st.st_ctim;
      slot->ctime_trusted = true;
      return slot;
    }
  }
  bool direct = false;
  const int fd = OpenName(name, flags, &st, &direct);
  auto opened = std::make_shared<KeptDescriptor>(fd, access, st);
  if (!direct) return opened;
  if (found == kept_->paths.end()) {
    if (kept_->paths.size() >= kept_->most_paths) {
      // Full: start afresh. Handles still in use keep their descriptors.
      kept_->paths.clear();
    }
    found = kept_->paths.emplace(path, std::make_shared<KeptName>()).first;
  }
  KeptName& kept = *found->second;
  ((access & O_APPEND) ? kept.append : kept.read) = opened;
  return opened;
}

bool RealFileSystem::Found(const std::string& name) {
  if (name.find('\0') != std::string::npos) return false;
  struct stat st;
  if (stat(DirectPath(name, nullptr).c_str(), &st) == 0) return S_ISREG(st.st_mode);
  return stat(Resolve(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t RealFileSystem::SizeOf(const std::string& name) {
  if (name.find('\0') != std::string::npos) return -1;
  struct stat st;
  if (stat(DirectPath(name, nullptr).c_str(), &st) != 0 && stat(Resolve(name).c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::unique_ptr<TextReader> RealFileSystem::OpenText(const std::string& name) {
  const std::string path = DirectPath(name, nullptr);
  struct stat st;
  const bool stat_done = stat(path.c_str(), &st) == 0;
  auto file = Acquire(name, path, O_RDONLY, st, stat_done);
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kLargestWholeText)
    return std::make_unique<RealTextReader>(std::move(file));
  // A small file is read whole at once. One byte more than the stat found
  // shows a file that grew meanwhile: that one is read as it comes.
  std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
  text.resize(ReadUpTo(file->fd.get(), text.data(), text.size(), 0, true));
  if (text.size() > static_cast<size_t>(st.st_size)) return std::make_unique<RealTextReader>(std::move(file));
  const FileIdentity identity = file->Identity();
  return std::make_unique<RealTextReader>(std::move(text), identity, std::move(file));
}

std::unique_ptr<AppendFile> RealFileSystem::OpenAppend(const std::string& name) {
  const std::string path = DirectPath(name, nullptr);
  struct stat st;
  auto file = Acquire(name, path, O_WRONLY | O_APPEND | O_CREAT, st, false);
  return std::make_unique<RealAppendFile>(file, KeptFor(path, file), static_cast<uint64_t>(st.st_size));
}

std::unique_ptr<RawFile> RealFileSystem::OpenRaw(const std::string& name, bool writable) {
  const std::string path = DirectPath(name, nullptr);
  struct stat st;
  if (writable) {
    auto file = Acquire(name, path, O_RDWR | O_CREAT, st, false);
    return std::make_unique<RealRawFile>(file, KeptFor(path, file), static_cast<uint64_t>(st.st_size));
  }
  const bool stat_done = stat(path.c_str(), &st) == 0;
  auto file = Acquire(name, path, O_RDONLY, st, stat_done);
  return std::make_unique<RealRawFile>(file, KeptFor(path, file), static_cast<uint64_t>(st.st_size));
}

std::shared_ptr<KeptName> RealFileSystem::KeptFor(const std::string& path,
                                                  const std::shared_ptr<KeptDescriptor>& file) const {
  auto found = kept_->paths.find(path);
  if (found == kept_->paths.end()) return nullptr;
  return found->second->append == file || found->second->read == file ? found->second : nullptr;
}

std::string RealFileSystem::ExistingPath(const std::string& name, struct stat& st) const {
  std::string direct = DirectPath(name, nullptr);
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
  if (unlink(DirectPath(name, nullptr).c_str()) == 0) return;  // a directory fails here (EISDIR)
  std::string path = Resolve(name);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw KveldorError(err::kPathFileAccess);
  if (unlink(path.c_str()) != 0) ThrowErrno(errno, path);
}

void RealFileSystem::Truncate(const std::string& name, uint64_t length) {
  if (truncate(DirectPath(name, nullptr).c_str(), static_cast<off_t>(length)) == 0) return;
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
