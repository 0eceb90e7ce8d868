// The descriptors a RealFileSystem keeps between opens. A run opens the same
// few files for every request; a kept descriptor is handed out again while one
// stat of the name shows the file an open would reach unchanged in what
// decides an open. Bytes are never kept: they are read through the descriptor
// or looked at through a shared mapping of it (the page cache itself).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/file_system.h"

namespace kveldor {

// An open descriptor, closed with its owner.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads from offset up to the end of the file or until limit bytes are in
// out; returns the count read. A regular file gives fewer bytes than asked
// for only at its end, so with at_short_read that ends the reading.
size_t ReadUpTo(int fd, char* out, size_t limit, off_t offset, bool at_short_read = false);

inline bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// One open descriptor and what its open found: the file and what decides
// whether an open of it succeeds (type and permission bits, owner, group).
struct KeptDescriptor {
  KeptDescriptor(int descriptor, int access, const struct stat& st)
      : fd(descriptor),
        flags(access),
        dev(st.st_dev),
        ino(st.st_ino),
        mode(st.st_mode),
        uid(st.st_uid),
        gid(st.st_gid),
        seen_ctime(st.st_ctim) {}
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

  ~KeptDescriptor();
  // The mapping, covering at least count bytes; nullptr when there is none
  // (see mapped_look.cc).
  const char* MappedFor(size_t count);

  FileIdentity Identity() const { return {static_cast<uint64_t>(dev), static_cast<uint64_t>(ino)}; }
  // True when an open of the name, whose stat is st, would reach this file
  // with the same outcome. A change time moved by anyone but this process
  // (a chmod and back, an ACL, an immutable flag) counts as a change.
  bool Fits(const struct stat& now) const {
    return S_ISREG(now.st_mode) && now.st_dev == dev && now.st_ino == ino && now.st_mode == mode && now.st_uid == uid &&
           now.st_gid == gid && (!ctime_trusted || SameTime(now.st_ctim, seen_ctime));
  }
};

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

// The kept names, by the name as written as a path.
class KeptFiles {
 public:
  // Bounded by what the process may have open.
  KeptFiles();

  // The kept descriptor for path with access (flags & (O_ACCMODE | O_APPEND)),
  // when the stat of path still shows it fits; nullptr otherwise. With
  // stat_done, st already holds that stat, else it is taken here. A read-only
  // access may be served by a descriptor for reading and writing.
  std::shared_ptr<KeptDescriptor> Reuse(const std::string& path, int access, struct stat& st, bool stat_done);
  // Keeps opened for path in place of what was kept for its access.
  void Keep(const std::string& path, const std::shared_ptr<KeptDescriptor>& opened);
  // What is kept for the path when file is one of its kept descriptors.
  std::shared_ptr<KeptName> NameOf(const std::string& path, const std::shared_ptr<KeptDescriptor>& file) const;

 private:
  std::unordered_map<std::string, std::shared_ptr<KeptName>> paths_;
  size_t most_paths_;
};

}  // namespace kveldor
