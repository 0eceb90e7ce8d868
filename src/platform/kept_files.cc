#include "platform/kept_files.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

#include "platform/error.h"

namespace kveldor {
namespace {

// Kept names at most: room for a full set of white-pages files (10 groups of
// 36) and the run's own files. Each holds up to two descriptors, and all of
// them together never more than half of what the process may have open.
constexpr size_t kMostKeptPaths = 512;

}  // namespace

size_t ReadUpTo(int fd, char* out, size_t limit, off_t offset, bool at_short_read) {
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

KeptFiles::KeptFiles() : most_paths_(kMostKeptPaths) {
  rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    most_paths_ = std::min<size_t>(kMostKeptPaths, static_cast<size_t>(files.rlim_cur / 4));
}

std::shared_ptr<KeptDescriptor> KeptFiles::Reuse(const std::string& path, int access, struct stat& st, bool stat_done) {
  auto found = paths_.find(path);
  if (found == paths_.end()) return nullptr;
  KeptName& kept = *found->second;
  std::shared_ptr<KeptDescriptor>& slot = (access & O_APPEND) ? kept.append : kept.read;
  const bool access_fits = slot && (slot->flags == access || (access == O_RDONLY && slot->flags == O_RDWR));
  if (!access_fits || (!stat_done && stat(path.c_str(), &st) != 0) || !slot->Fits(st)) return nullptr;
  slot->seen_ctime = st.st_ctim;
  slot->ctime_trusted = true;
  return slot;
}

void KeptFiles::Keep(const std::string& path, const std::shared_ptr<KeptDescriptor>& opened) {
  auto found = paths_.find(path);
  if (found == paths_.end()) {
    // Full: start afresh. Handles still in use keep their descriptors.
    if (paths_.size() >= most_paths_) paths_.clear();
    found = paths_.emplace(path, std::make_shared<KeptName>()).first;
  }
  KeptName& kept = *found->second;
  ((opened->flags & O_APPEND) ? kept.append : kept.read) = opened;
}

std::shared_ptr<KeptName> KeptFiles::NameOf(const std::string& path,
                                            const std::shared_ptr<KeptDescriptor>& file) const {
  auto found = paths_.find(path);
  if (found == paths_.end()) return nullptr;
  return found->second->append == file || found->second->read == file ? found->second : nullptr;
}

}  // namespace kveldor
