/*
 * Counts file operations and makes a chosen one throw before it reaches the wrapped file system.
 * The file system's methods call Tick first and then forward. The open calls wrap the handle they
 * get in a decorator holding a reference to the same FaultyFileSystem, so work on handles and on
 * the file system advances one shared count. The FaultyFileSystem must therefore outlive the
 * handles it gives out.
 */
#include "platform/faulty_file_system.h"

#include "platform/error.h"

namespace kveldor {
namespace {

class FaultyText : public TextReader {
 public:
  FaultyText(FaultyFileSystem& fs, std::unique_ptr<TextReader> inner) : fs_(fs), inner_(std::move(inner)) {}
  // AtEnd and LimitLineLength forward without a Tick, so reading three lines in an AtEnd loop
  // counts three operations, not six or seven.
  bool AtEnd() override { return inner_->AtEnd(); }
  std::string ReadLine() override {
    fs_.Tick();
    return inner_->ReadLine();
  }
  void LimitLineLength(size_t limit) override { inner_->LimitLineLength(limit); }
  FileIdentity Identity() override {
    fs_.Tick();
    return inner_->Identity();
  }

 private:
  FaultyFileSystem& fs_;
  std::unique_ptr<TextReader> inner_;
};

class FaultyAppend : public AppendFile {
 public:
  FaultyAppend(FaultyFileSystem& fs, std::unique_ptr<AppendFile> inner) : fs_(fs), inner_(std::move(inner)) {}
  void Write(std::string_view bytes) override {
    fs_.Tick();
    inner_->Write(bytes);
  }
  uint64_t Length() override {
    fs_.Tick();
    return inner_->Length();
  }
  void Sync() override {
    fs_.Tick();
    inner_->Sync();
  }

 private:
  FaultyFileSystem& fs_;
  std::unique_ptr<AppendFile> inner_;
};

class FaultyRaw : public RawFile {
 public:
  FaultyRaw(FaultyFileSystem& fs, std::unique_ptr<RawFile> inner) : fs_(fs), inner_(std::move(inner)) {}
  uint64_t Length() override {
    fs_.Tick();
    return inner_->Length();
  }
  // The base class's Read and its default ReadView both go through this override, so either one
  // counts as a single operation.
  void ReadInto(char* out, size_t count) override {
    fs_.Tick();
    inner_->ReadInto(out, count);
  }
  void WriteAt(uint64_t offset, std::string_view bytes) override {
    fs_.Tick();
    inner_->WriteAt(offset, bytes);
  }
  FileIdentity Identity() override {
    fs_.Tick();
    return inner_->Identity();
  }

 private:
  FaultyFileSystem& fs_;
  std::unique_ptr<RawFile> inner_;
};

}  // namespace

void FaultyFileSystem::Tick() {
  ++count_;
  // Equality makes the fault strike once: after FailAt(3, 61) the third operation throws and the
  // fourth goes through. The count is not reset, so a later FailAt takes effect only with a number
  // above operations().
  if (fail_at_ > 0 && count_ == fail_at_) {
    fired_ = true;
    throw KveldorError(error_number_);
  }
}

bool FaultyFileSystem::Found(const std::string& name) {
  Tick();
  return inner_.Found(name);
}

int64_t FaultyFileSystem::SizeOf(const std::string& name) {
  Tick();
  return inner_.SizeOf(name);
}

std::unique_ptr<TextReader> FaultyFileSystem::OpenText(const std::string& name) {
  Tick();
  return std::make_unique<FaultyText>(*this, inner_.OpenText(name));
}

std::unique_ptr<AppendFile> FaultyFileSystem::OpenAppend(const std::string& name) {
  Tick();
  return std::make_unique<FaultyAppend>(*this, inner_.OpenAppend(name));
}

std::unique_ptr<RawFile> FaultyFileSystem::OpenRaw(const std::string& name, bool writable) {
  Tick();
  return std::make_unique<FaultyRaw>(*this, inner_.OpenRaw(name, writable));
}

void FaultyFileSystem::Remove(const std::string& name) {
  Tick();
  inner_.Remove(name);
}

void FaultyFileSystem::Truncate(const std::string& name, uint64_t length) {
  Tick();
  inner_.Truncate(name, length);
}

std::unique_ptr<FileLock> FaultyFileSystem::TryLock(const std::string& name) {
  Tick();
  // The lock is handed on unwrapped, as FileLock has no operations to count; releasing it is not
  // counted either.
  return inner_.TryLock(name);
}

std::unique_ptr<FileLock> FaultyFileSystem::TryLockDirectory(const std::string& name) {
  Tick();
  return inner_.TryLockDirectory(name);
}

bool FaultyFileSystem::Denotes(const std::string& name, const FileIdentity& file) {
  Tick();
  return inner_.Denotes(name, file);
}

RemoveOutcome FaultyFileSystem::RemoveIfDenotes(const std::string& name, const FileIdentity& file) {
  Tick();
  return inner_.RemoveIfDenotes(name, file);
}

void FaultyFileSystem::SyncDirectory(const std::string& name) {
  Tick();
  inner_.SyncDirectory(name);
}

}  // namespace kveldor
