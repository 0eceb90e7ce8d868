/*
 * Wraps a file system and the handles it opens so that a derived class sees operations as they
 * happen. A call runs Before() first, then the inner operation, then any hook for a finished
 * change; an exception from either of the first two therefore leaves that hook uncalled. Handles
 * keep a reference to the wrapper, so it must outlive them.
 */
#include "testing/observed_file_system.h"

namespace kveldor {
namespace {

class ObservedText : public TextReader {
 public:
  ObservedText(ObservedFileSystem& fs, std::unique_ptr<TextReader> inner) : fs_(fs), inner_(std::move(inner)) {}
  // Passed on without Before(), as is LimitLineLength, so neither shifts the number of a later
  // operation.
  bool AtEnd() override { return inner_->AtEnd(); }
  std::string ReadLine() override {
    fs_.Before();
    return inner_->ReadLine();
  }
  void LimitLineLength(size_t limit) override { inner_->LimitLineLength(limit); }
  FileIdentity Identity() override {
    fs_.Before();
    return inner_->Identity();
  }

 private:
  ObservedFileSystem& fs_;
  std::unique_ptr<TextReader> inner_;
};

// Carries the name given at the open and the number from Opened, since Synced needs both: by the
// time of the sync the name may belong to another file or to none.
class ObservedAppend : public AppendFile {
 public:
  ObservedAppend(ObservedFileSystem& fs, std::unique_ptr<AppendFile> inner, std::string name, uint64_t file)
      : fs_(fs), inner_(std::move(inner)), name_(std::move(name)), file_(file) {}
  uint64_t Write(std::string_view bytes) override {
    fs_.Before();
    return inner_->Write(bytes);
  }
  uint64_t Length() override {
    fs_.Before();
    return inner_->Length();
  }
  void Sync() override {
    fs_.Before();
    inner_->Sync();
    // Reached only if the inner sync succeeded, so a failed sync is not taken for a finished one.
    fs_.Synced(name_, file_);
  }
  // Known from the open itself: no operation of its own.
  FileIdentity Identity() override { return inner_->Identity(); }

 private:
  ObservedFileSystem& fs_;
  std::unique_ptr<AppendFile> inner_;
  std::string name_;
  uint64_t file_;
};

class ObservedRaw : public RawFile {
 public:
  ObservedRaw(ObservedFileSystem& fs, std::unique_ptr<RawFile> inner, uint64_t file)
      : fs_(fs), inner_(std::move(inner)), file_(file) {}
  uint64_t Length() override {
    fs_.Before();
    return inner_->Length();
  }
  void ReadInto(char* out, size_t count) override {
    fs_.Before();
    inner_->ReadInto(out, count);
  }
  // Moves the position without counting as an operation; the read that follows does count.
  void Seek(uint64_t offset) override { inner_->Seek(offset); }
  void WriteAt(uint64_t offset, std::string_view bytes) override {
    fs_.Before();
    inner_->WriteAt(offset, bytes);
    // Reports the file by number alone, so the hook works whatever has become of its name.
    fs_.Rewritten(file_);
  }
  FileIdentity Identity() override {
    fs_.Before();
    return inner_->Identity();
  }

 private:
  ObservedFileSystem& fs_;
  std::unique_ptr<RawFile> inner_;
  uint64_t file_;
};

}  // namespace

bool ObservedFileSystem::Found(const std::string& name) {
  Before();
  return inner_.Found(name);
}

int64_t ObservedFileSystem::SizeOf(const std::string& name) {
  Before();
  return inner_.SizeOf(name);
}

std::unique_ptr<TextReader> ObservedFileSystem::OpenText(const std::string& name) {
  Before();
  return std::make_unique<ObservedText>(*this, inner_.OpenText(name));
}

std::unique_ptr<AppendFile> ObservedFileSystem::OpenAppend(const std::string& name) {
  Before();
  auto inner = inner_.OpenAppend(name);
  // The inner open has its own statement above because the evaluation order of call arguments is
  // unspecified. Opened may look the file up by name, and a new file exists only after that open.
  return std::make_unique<ObservedAppend>(*this, std::move(inner), name, Opened(name));
}

std::unique_ptr<RawFile> ObservedFileSystem::OpenRaw(const std::string& name, bool writable) {
  Before();
  auto inner = inner_.OpenRaw(name, writable);
  // Opened runs for read-only opens too, so a hook cannot take the call as a sign that writing
  // will follow.
  return std::make_unique<ObservedRaw>(*this, std::move(inner), Opened(name));
}

void ObservedFileSystem::Remove(const std::string& name) {
  Before();
  // Must come before the removal, the last moment at which a hook can still read the content by
  // name. It also runs when the removal then fails.
  Removing(name);
  inner_.Remove(name);
}

void ObservedFileSystem::Truncate(const std::string& name, uint64_t length) {
  Before();
  inner_.Truncate(name, length);
  Truncated(name, length);
}

std::unique_ptr<FileLock> ObservedFileSystem::TryLock(const std::string& name) {
  Before();
  return inner_.TryLock(name);
}

std::unique_ptr<FileLock> ObservedFileSystem::TryLockDirectory(const std::string& name) {
  Before();
  return inner_.TryLockDirectory(name);
}

bool ObservedFileSystem::Denotes(const std::string& name, const FileIdentity& file) {
  Before();
  return inner_.Denotes(name, file);
}

RemoveOutcome ObservedFileSystem::RemoveIfDenotes(const std::string& name, const FileIdentity& file) {
  Before();
  Removing(name);
  return inner_.RemoveIfDenotes(name, file);
}

RemoveOutcome ObservedFileSystem::RemoveIfEmpty(const std::string& name, const FileIdentity& file) {
  Before();
  Removing(name);
  return inner_.RemoveIfEmpty(name, file);
}

bool ObservedFileSystem::RemoveIfUnchangedFor(const std::string& name, const FileIdentity& file, int seconds) {
  Before();
  // Called even if the inner file system then decides to keep the file, so a hook may note the
  // content but must not count the file as gone.
  Removing(name);
  return inner_.RemoveIfUnchangedFor(name, file, seconds);
}

void ObservedFileSystem::SyncDirectory(const std::string& name) {
  Before();
  inner_.SyncDirectory(name);
  DirectorySynced(name);
}

std::vector<ListedFile> ObservedFileSystem::ListFiles(const std::string& directory) {
  Before();
  return inner_.ListFiles(directory);
}

}  // namespace kveldor
