#include "platform/file_system.h"

#include "platform/error.h"

namespace kveldor {

FileIdentity AppendFile::Identity() { throw KveldorError(err::kDeviceIo); }

FileIdentity RawFile::Identity() { throw KveldorError(err::kDeviceIo); }

std::unique_ptr<FileLock> FileSystem::TryLockDirectory(const std::string&) { throw KveldorError(err::kDeviceIo); }

bool FileSystem::Denotes(const std::string&, const FileIdentity&) { throw KveldorError(err::kDeviceIo); }

RemoveOutcome FileSystem::RemoveIfDenotes(const std::string&, const FileIdentity&) {
  throw KveldorError(err::kDeviceIo);
}

RemoveOutcome FileSystem::RemoveIfEmpty(const std::string&, const FileIdentity&) {
  throw KveldorError(err::kDeviceIo);
}

bool FileSystem::RemoveIfUnchangedFor(const std::string&, const FileIdentity&, int) {
  throw KveldorError(err::kDeviceIo);
}

void FileSystem::SyncDirectory(const std::string&) { throw KveldorError(err::kDeviceIo); }

std::vector<ListedFile> FileSystem::ListFiles(const std::string&) { throw KveldorError(err::kDeviceIo); }

}  // namespace kveldor
