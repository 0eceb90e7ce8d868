#include "testing/memory_file_system.h"

#include "platform/error.h"

namespace kveldor {
namespace {

std::string ParentKey(const std::string& key) {
  size_t slash = key.find_last_of('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

class MemoryTextReader : public TextReader {
 public:
  explicit MemoryTextReader(std::string bytes) : bytes_(std::move(bytes)) {
    size_t z = bytes_.find('\x1A');
    if (z != std::string::npos) bytes_.resize(z);
  }
  bool AtEnd() override { return pos_ >= bytes_.size(); }
  std::string ReadLine() override {
    if (AtEnd()) throw KveldorError(err::kInputPastEnd);
    size_t end = bytes_.find_first_of("\r\n", pos_);
    if (end == std::string::npos) end = bytes_.size();
    std::string line = bytes_.substr(pos_, end - pos_);
    pos_ = end;
    if (pos_ < bytes_.size()) {
      if (bytes_[pos_] == '\r' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '\n') ++pos_;
      ++pos_;
    }
    return line;
  }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

class MemoryAppendFile : public AppendFile {
 public:
  explicit MemoryAppendFile(std::string& bytes) : bytes_(bytes) {}
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  uint64_t Length() override { return bytes_.size(); }

 private:
  std::string& bytes_;
};

class MemoryRawFile : public RawFile {
 public:
  MemoryRawFile(std::string& bytes, bool writable) : bytes_(bytes), writable_(writable) {}
  uint64_t Length() override { return bytes_.size(); }
  void ReadInto(char* out, size_t count) override {
    if (pos_ + count > bytes_.size()) throw KveldorError(err::kInputPastEnd);
    bytes_.copy(out, count, pos_);
    pos_ += count;
  }
  void WriteAt(uint64_t offset, std::string_view bytes) override {
    if (!writable_) throw KveldorError(err::kPermissionDenied);
    if (bytes_.size() < offset + bytes.size()) bytes_.resize(offset + bytes.size(), '\0');
    bytes_.replace(offset, bytes.size(), bytes);
  }

 private:
  std::string& bytes_;
  bool writable_;
  size_t pos_ = 0;
};

}  // namespace

class MemoryLock : public FileLock {
 public:
  MemoryLock(MemoryFileSystem& fs, std::string key) : fs_(fs), key_(std::move(key)) {}
  ~MemoryLock() override { fs_.locked_.erase(key_); }

 private:
  MemoryFileSystem& fs_;
  std::string key_;
};

MemoryFileSystem::MemoryFileSystem() { directories_.insert(""); }

std::string MemoryFileSystem::Key(const std::string& name) {
  if (name.find('\0') != std::string::npos) throw KveldorError(err::kBadFileName);
  std::string key;
  size_t start = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    for (char& c : part)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (part == "..") {
      key = ParentKey(key);
    } else if (!part.empty() && part != ".") {
      key += (key.empty() ? "" : "/") + part;
    }
    start = end + 1;
  }
  return key;
}

void MemoryFileSystem::AddDirectory(const std::string& name) {
  std::string key = Key(name);
  while (!key.empty()) {
    directories_.insert(key);
    key = ParentKey(key);
  }
}

void MemoryFileSystem::SetFile(const std::string& name, std::string bytes) {
  std::string key = Key(name);
  AddDirectory(ParentKey(key));
  files_[key].bytes = std::move(bytes);
}

bool MemoryFileSystem::Has(const std::string& name) const { return files_.count(Key(name)) != 0; }

std::string MemoryFileSystem::Content(const std::string& name) const {
  auto it = files_.find(Key(name));
  return it == files_.end() ? std::string() : it->second.bytes;
}

void MemoryFileSystem::SetReadOnly(const std::string& name, bool read_only) {
  files_[Key(name)].read_only = read_only;
}

MemoryFileSystem::Entry& MemoryFileSystem::Existing(const std::string& name) {
  std::string key = Key(name);
  auto it = files_.find(key);
  if (it != files_.end()) return it->second;
  if (directories_.count(key)) throw KveldorError(err::kPathFileAccess);
  throw KveldorError(directories_.count(ParentKey(key)) ? err::kFileNotFound : err::kPathNotFound);
}

MemoryFileSystem::Entry& MemoryFileSystem::Creatable(const std::string& name) {
  std::string key = Key(name);
  if (directories_.count(key)) throw KveldorError(err::kPathFileAccess);
  auto it = files_.find(key);
  if (it != files_.end()) {
    if (it->second.read_only) throw KveldorError(err::kPermissionDenied);
    return it->second;
  }
  if (key.empty()) throw KveldorError(err::kBadFileName);
  if (!directories_.count(ParentKey(key))) throw KveldorError(err::kPathNotFound);
  return files_[key];
}

bool MemoryFileSystem::Found(const std::string& name) {
  if (name.find('\0') != std::string::npos) return false;
  return files_.count(Key(name)) != 0;
}

int64_t MemoryFileSystem::SizeOf(const std::string& name) {
  if (!Found(name)) return -1;
  return static_cast<int64_t>(files_.at(Key(name)).bytes.size());
}

std::unique_ptr<TextReader> MemoryFileSystem::OpenText(const std::string& name) {
  return std::make_unique<MemoryTextReader>(Existing(name).bytes);
}

std::unique_ptr<AppendFile> MemoryFileSystem::OpenAppend(const std::string& name) {
  return std::make_unique<MemoryAppendFile>(Creatable(name).bytes);
}

std::unique_ptr<RawFile> MemoryFileSystem::OpenRaw(const std::string& name, bool writable) {
  Entry& entry = writable ? Creatable(name) : Existing(name);
  return std::make_unique<MemoryRawFile>(entry.bytes, writable);
}

void MemoryFileSystem::Remove(const std::string& name) {
  Entry& entry = Existing(name);
  if (entry.read_only) throw KveldorError(err::kPermissionDenied);
  files_.erase(Key(name));
}

void MemoryFileSystem::Truncate(const std::string& name, uint64_t length) {
  Entry& entry = Existing(name);
  if (entry.bytes.size() > length) entry.bytes.resize(length);
}

std::unique_ptr<FileLock> MemoryFileSystem::TryLock(const std::string& name) {
  Existing(name);
  std::string key = Key(name);
  if (!locked_.insert(key).second) return nullptr;
  return std::make_unique<MemoryLock>(*this, key);
}

}  // namespace kveldor
