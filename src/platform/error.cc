/*
 * Maps errno values of failed system calls to the program's error numbers, and prints such a
 * number as a plain integer.
 */
#include "platform/error.h"

#include <cerrno>
#include <ostream>

namespace kveldor {

ErrorNumber ErrorNumberForErrno(int e, bool parent_missing) {
  switch (e) {
    // For a missing "NODIR/X" the caller passes parent_missing as true and gets 76; with the
    // folder present it gets 53.
    case ENOENT: return parent_missing ? err::kPathNotFound : err::kFileNotFound;
    case ENOTDIR: return err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return err::kPermissionDenied;
    case EISDIR: return err::kPathFileAccess;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return err::kDiskFull;
    case EIO: return err::kDeviceIo;
    case EMFILE:
    case ENFILE: return err::kTooManyFiles;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return err::kBadFileName;
    case ENOMEM: return err::kOutOfMemory;
    default: return err::kDeviceIo;
  }
}

std::ostream& operator<<(std::ostream& out, ErrorNumber number) { return out << ToInt(number); }

}  // namespace kveldor
