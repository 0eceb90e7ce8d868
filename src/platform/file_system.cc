/*
 * Default bodies for the optional file operations. All but Look throw error 57, so a file system
 * or decorator that leaves one out still compiles and fails when the operation is called.
 */
#include "platform/file_system.h"

#include <memory>

#include "platform/error.h"

namespace kveldor {

FileIdentity AppendFile::Identity() { throw KveldorError(err::kDeviceIo); }

FileIdentity RawFile::Identity() { throw KveldorError(err::kDeviceIo); }

// Built on the class's own Seek and ReadInto. A file shorter than count makes ReadInto throw
// before look is called. The text lives in a local buffer, so look must not keep the view after it
// returns.
void RawFile::Look(size_t count, Looker look, void* context) {
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(count);
  Seek(0);
  ReadInto(buffer.get(), count);
  look(context, std::string_view(buffer.get(), count));
}

std::unique_ptr<FileLock> FileSystem::TryLockDirectory(const std::string&) { throw KveldorError(err::kDeviceIo); }

bool FileSystem::Denotes(const std::string&, const FileIdentity&) { throw KveldorError(err::kDeviceIo); }

RemoveOutcome FileSystem::RemoveIfDenotes(const std::string&, const FileIdentity&) {
  throw KveldorError(err::kDeviceIo);
}

RemoveOutcome FileSystem::RemoveIfEmpty(const std::string&, const FileIdentity&) { throw KveldorError(err::kDeviceIo); }

bool FileSystem::RemoveIfUnchangedFor(const std::string&, const FileIdentity&, int) {
  throw KveldorError(err::kDeviceIo);
}

void FileSystem::SyncDirectory(const std::string&) { throw KveldorError(err::kDeviceIo); }

std::vector<ListedFile> FileSystem::ListFiles(const std::string&) { throw KveldorError(err::kDeviceIo); }

}  // namespace kveldor
