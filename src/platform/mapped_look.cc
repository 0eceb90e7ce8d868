#include "platform/mapped_look.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <string_view>

namespace kveldor {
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
    default: return false;
  }
}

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

KeptDescriptor::~KeptDescriptor() {
  if (map) munmap(const_cast<char*>(map), mapped);
}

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

// A file cut short under the mapping shows the bytes past its end as zeros
// within its last page and faults (SIGBUS) beyond it; so the look counts only
// while the file still holds all count bytes afterwards.
bool LookInPlace(KeptDescriptor& file, size_t count, RawFile::Looker look, void* context) {
  if (!BusErrorCaught()) return false;
  const char* bytes = file.MappedFor(count);
  if (!bytes) return false;
  struct stat st;
  return LookGuarded(bytes, count, look, context) && fstat(file.fd.get(), &st) == 0 &&
         st.st_size >= static_cast<off_t>(count);
}

}  // namespace kveldor
