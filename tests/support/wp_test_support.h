// Test helper: a file system decorator that records every name the code under
// test touches and how many bytes it reads from raw files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kveldor {

// Stands in front of another file system: an operation first appends the name it was given to one
// shared list, then goes on to the inner file system with its arguments unchanged, and the inner
// result comes back. Raw files are the exception, as they return wrapped so that their reads add
// to a total kept here. A test runs code against this object and afterwards inspects the two
// public members.
class RecordingFileSystem : public FileSystem {
 public:
  explicit RecordingFileSystem(FileSystem& inner) : inner_(inner) {}

  // Repeated names stay in, and a name is stored before the inner call, so an operation that
  // throws still leaves its entry.
  std::vector<std::string> names;  // one entry per operation, in order
  // One running sum over the raw files opened here; reads through OpenText do not add to it.
  size_t raw_bytes_read = 0;

  bool Found(const std::string& name) override {
    names.push_back(name);
    return inner_.Found(name);
  }
  int64_t SizeOf(const std::string& name) override {
    names.push_back(name);
    return inner_.SizeOf(name);
  }
  std::unique_ptr<TextReader> OpenText(const std::string& name) override {
    names.push_back(name);
    return inner_.OpenText(name);
  }
  std::unique_ptr<AppendFile> OpenAppend(const std::string& name) override {
    names.push_back(name);
    return inner_.OpenAppend(name);
  }
  std::unique_ptr<RawFile> OpenRaw(const std::string& name, bool writable) override {
    names.push_back(name);
    // The wrapper keeps a reference to this recorder, so the returned file must not be used after
    // the recorder is gone.
    return std::make_unique<CountingRaw>(*this, inner_.OpenRaw(name, writable));
  }
  void Remove(const std::string& name) override {
    names.push_back(name);
    inner_.Remove(name);
  }
  void Truncate(const std::string& name, uint64_t length) override {
    names.push_back(name);
    inner_.Truncate(name, length);
  }
  std::unique_ptr<FileLock> TryLock(const std::string& name) override {
    names.push_back(name);
    return inner_.TryLock(name);
  }
  std::unique_ptr<FileLock> TryLockDirectory(const std::string& name) override {
    // Directory names land in the same list as file names.
    names.push_back(name);
    return inner_.TryLockDirectory(name);
  }
  bool Denotes(const std::string& name, const FileIdentity& file) override {
    names.push_back(name);
    return inner_.Denotes(name, file);
  }
  RemoveOutcome RemoveIfDenotes(const std::string& name, const FileIdentity& file) override {
    names.push_back(name);
    return inner_.RemoveIfDenotes(name, file);
  }
  RemoveOutcome RemoveIfEmpty(const std::string& name, const FileIdentity& file) override {
    names.push_back(name);
    return inner_.RemoveIfEmpty(name, file);
  }
  bool RemoveIfUnchangedFor(const std::string& name, const FileIdentity& file, int seconds) override {
    names.push_back(name);
    return inner_.RemoveIfUnchangedFor(name, file, seconds);
  }
  void SyncDirectory(const std::string& name) override {
    names.push_back(name);
    inner_.SyncDirectory(name);
  }

 private:
  class CountingRaw : public RawFile {
   public:
    CountingRaw(RecordingFileSystem& fs, std::unique_ptr<RawFile> inner) : fs_(fs), inner_(std::move(inner)) {}
    uint64_t Length() override { return inner_->Length(); }
    void ReadInto(char* out, size_t count) override {
      // Adds the size asked for before reading: reads of 128 and 64 bytes give 192, even if the
      // second throws.
      fs_.raw_bytes_read += count;
      inner_->ReadInto(out, count);
    }
    void Seek(uint64_t offset) override { inner_->Seek(offset); }
    void WriteAt(uint64_t offset, std::string_view bytes) override { inner_->WriteAt(offset, bytes); }
    FileIdentity Identity() override { return inner_->Identity(); }

   private:
    RecordingFileSystem& fs_;
    std::unique_ptr<RawFile> inner_;
  };

  // Not owned; it must outlive this object.
  FileSystem& inner_;
};

}  // namespace kveldor
