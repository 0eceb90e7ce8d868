/*
 * Holds a whole file tree in maps and sets under normalised keys, and hands out handles onto it.
 * Public calls turn a name into a key, then look up an entry that must exist or may be created,
 * throwing the error number that fits when neither works. A text reader works on its own copy of
 * the bytes, while append and raw handles refer to the stored string, so their writes show at once
 * to every later lookup. Those handles must not read or write once the entry is erased, and
 * neither handles nor locks may outlive the file system.
 */
#include "testing/memory_file_system.h"

#include <algorithm>
#include <limits>

#include "common/text.h"
#include "platform/error.h"

namespace kveldor {
namespace {

// "A/B/C" gives "A/B", and "A" gives "", the root. The root is its own parent, so a loop that
// climbs must stop at the empty key.
std::string ParentKey(const std::string& key) {
  size_t slash = key.find_last_of('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

class MemoryTextReader : public TextReader {
 public:
  MemoryTextReader(std::string bytes, FileIdentity identity) : bytes_(std::move(bytes)), identity_(identity) {
    // Text ends at the first Ctrl-Z, even in the middle of a line; neither it nor the bytes after
    // it can be read.
    size_t z = bytes_.find(kCtrlZ);
    if (z != std::string::npos) bytes_.resize(z);
  }
  bool AtEnd() override { return pos_ >= bytes_.size(); }
  std::string ReadLine() override {
    if (AtEnd()) throw KveldorError(err::kInputPastEnd);
    size_t end = bytes_.find_first_of("\r\n", pos_);
    if (end == std::string::npos) end = bytes_.size();
    // The limit shortens what is returned, not what is consumed. With a limit of 3, "ABCDE\r\nF"
    // reads as "ABC" and then "F".
    std::string line = bytes_.substr(pos_, std::min(end - pos_, limit_));
    pos_ = end;
    if (pos_ < bytes_.size()) {
      // CR LF is one line end, and a lone CR or LF is one too. For "A\r\nB" the position goes from
      // 1 past both to 3; without this extra step an empty line would appear between A and B.
      if (bytes_[pos_] == '\r' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '\n') ++pos_;
      ++pos_;
    }
    return line;
  }
  void LimitLineLength(size_t limit) override { limit_ = limit; }
  FileIdentity Identity() override { return identity_; }

 private:
  std::string bytes_;
  FileIdentity identity_;
  size_t pos_ = 0;
  size_t limit_ = std::numeric_limits<size_t>::max();
};

class MemoryAppendFile : public AppendFile {
 public:
  MemoryAppendFile(std::string& bytes, std::vector<std::string>& syncs, std::string key, FileIdentity identity)
      : bytes_(bytes), syncs_(syncs), key_(std::move(key)), identity_(identity) {}
  uint64_t Write(std::string_view bytes) override {
    bytes_.append(bytes);
    // The result is the file's new length, not the number of bytes written.
    return bytes_.size();
  }
  uint64_t Length() override { return bytes_.size(); }
  // Uses only the key and the list, not the bytes, so it still works after the file has been
  // removed.
  void Sync() override { syncs_.push_back(key_); }
  FileIdentity Identity() override { return identity_; }

 private:
  std::string& bytes_;
  std::vector<std::string>& syncs_;
  std::string key_;
  FileIdentity identity_;
};

class MemoryRawFile : public RawFile {
 public:
  MemoryRawFile(std::string& bytes, bool writable, FileIdentity identity)
      : bytes_(bytes), writable_(writable), identity_(identity) {}
  uint64_t Length() override { return bytes_.size(); }
  void ReadInto(char* out, size_t count) override {
    // A read is all or nothing: when too few bytes remain it throws before copying, and the
    // position stays where it was.
    if (pos_ + count > bytes_.size()) throw KveldorError(err::kInputPastEnd);
    bytes_.copy(out, count, pos_);
    pos_ += count;
  }
  void Seek(uint64_t offset) override { pos_ = static_cast<size_t>(offset); }
  void WriteAt(uint64_t offset, std::string_view bytes) override {
    if (!writable_) throw KveldorError(err::kPermissionDenied);
    // A write beyond the end fills the gap with zero bytes: 2 bytes at offset 5 of a 3-byte file
    // make it 7 long, with bytes 3 and 4 zero. The read position does not move.
    if (bytes_.size() < offset + bytes.size()) bytes_.resize(offset + bytes.size(), '\0');
    bytes_.replace(offset, bytes.size(), bytes);
  }
  FileIdentity Identity() override { return identity_; }

 private:
  std::string& bytes_;
  bool writable_;
  FileIdentity identity_;
  size_t pos_ = 0;
};

// The first value is the same for all files, so the inode number alone tells two files apart.
FileIdentity IdentityFor(uint64_t inode) { return {1, inode}; }

// A lock is a key present in the set it was given; destroying the handle takes the key out, and
// the name can be locked again.
class MemoryLock : public FileLock {
 public:
  MemoryLock(std::set<std::string>& held, std::string key) : held_(held), key_(std::move(key)) {}
  ~MemoryLock() override { held_.erase(key_); }

 private:
  std::set<std::string>& held_;
  std::string key_;
};

}  // namespace

// The root's key is "", so the parent check for a top-level name finds a directory.
MemoryFileSystem::MemoryFileSystem() { directories_.insert(""); }

// Works through the name part by part: "c:\Bbs\.\..\wp/x.dat" drops the drive, adds BBS, skips
// ".", goes back to the root on "..", and ends as "WP/X.DAT". Leading, doubled and trailing
// separators give empty parts, which are skipped.
std::string MemoryFileSystem::Key(const std::string& name) {
  if (name.find('\0') != std::string::npos) throw KveldorError(err::kBadFileName);
  std::string key;
  size_t start = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    // Changes ASCII letters only, so bytes above 127 stay distinct in keys.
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
  // Adds the directory and each of its ancestors, so no stored directory lacks a parent.
  while (!key.empty()) {
    directories_.insert(key);
    key = ParentKey(key);
  }
}

void MemoryFileSystem::SetFile(const std::string& name, std::string bytes) {
  std::string key = Key(name);
  AddDirectory(ParentKey(key));
  Entry& entry = files_[key];
  entry.bytes = std::move(bytes);
  // A fresh number even when the name exists, so identities taken earlier no longer match. The
  // read-only mark is left as it was.
  entry.inode = ++last_inode_;
  entry.changed_just_now = false;
  entry.modified_ns = 0;
}

bool MemoryFileSystem::Has(const std::string& name) const { return files_.count(Key(name)) != 0; }

std::string MemoryFileSystem::Content(const std::string& name) const {
  auto it = files_.find(Key(name));
  return it == files_.end() ? std::string() : it->second.bytes;
}

void MemoryFileSystem::SetReadOnly(const std::string& name, bool read_only) { files_[Key(name)].read_only = read_only; }

void MemoryFileSystem::SetChangedJustNow(const std::string& name) { Existing(name).changed_just_now = true; }

FileIdentity MemoryFileSystem::IdentityOf(const std::string& name) { return IdentityFor(Existing(name).inode); }

std::vector<std::string> MemoryFileSystem::FileKeys() const {
  std::vector<std::string> keys;
  for (const auto& [key, entry] : files_) keys.push_back(key);
  return keys;
}

void MemoryFileSystem::ThrowAbsent(const std::string& key) const {
  if (directories_.count(key)) throw KveldorError(err::kPathFileAccess);
  throw KveldorError(directories_.count(ParentKey(key)) ? err::kFileNotFound : err::kPathNotFound);
}

MemoryFileSystem::Entry& MemoryFileSystem::Existing(const std::string& name) {
  std::string key = Key(name);
  auto it = files_.find(key);
  if (it != files_.end()) return it->second;
  // Does not return, which is why no value follows it.
  ThrowAbsent(key);
}

// As an open of a directory: a file in its place gives 76, as ENOTDIR does.
std::string MemoryFileSystem::ExistingDirectory(const std::string& name) const {
  std::string key = Key(name);
  if (directories_.count(key)) return key;
  if (files_.count(key)) throw KveldorError(err::kPathNotFound);
  ThrowAbsent(key);
}

// Finds the file or makes an empty one with a new inode. Unlike SetFile it does not make the
// parent directory, and existing content is kept.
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
  Entry& entry = files_[key];
  entry.inode = ++last_inode_;
  return entry;
}

bool MemoryFileSystem::Found(const std::string& name) {
  // Tested first because Key throws on a zero byte, whereas this query has to answer false.
  if (name.find('\0') != std::string::npos) return false;
  return files_.count(Key(name)) != 0;
}

int64_t MemoryFileSystem::SizeOf(const std::string& name) {
  if (!Found(name)) return -1;
  return static_cast<int64_t>(files_.at(Key(name)).bytes.size());
}

std::unique_ptr<TextReader> MemoryFileSystem::OpenText(const std::string& name) {
  Entry& entry = Existing(name);
  return std::make_unique<MemoryTextReader>(entry.bytes, IdentityFor(entry.inode));
}

std::unique_ptr<AppendFile> MemoryFileSystem::OpenAppend(const std::string& name) {
  // References into a std::map stay valid while other entries come and go, so the handle can keep
  // one to the bytes.
  Entry& entry = Creatable(name);
  return std::make_unique<MemoryAppendFile>(entry.bytes, data_syncs_, Key(name), IdentityFor(entry.inode));
}

std::unique_ptr<RawFile> MemoryFileSystem::OpenRaw(const std::string& name, bool writable) {
  Entry& entry = writable ? Creatable(name) : Existing(name);
  return std::make_unique<MemoryRawFile>(entry.bytes, writable, IdentityFor(entry.inode));
}

void MemoryFileSystem::Remove(const std::string& name) {
  Entry& entry = Existing(name);
  if (entry.read_only) throw KveldorError(err::kPermissionDenied);
  files_.erase(Key(name));
}

void MemoryFileSystem::Truncate(const std::string& name, uint64_t length) {
  Entry& entry = Existing(name);
  // Only ever shortens; a length beyond the end leaves the file alone.
  if (entry.bytes.size() > length) entry.bytes.resize(length);
}

std::unique_ptr<FileLock> MemoryFileSystem::TryLock(const std::string& name) {
  // Called just for its error when the file is absent. A file already locked gives null instead.
  Existing(name);
  std::string key = Key(name);
  if (!locked_.insert(key).second) return nullptr;
  return std::make_unique<MemoryLock>(locked_, key);
}

std::unique_ptr<FileLock> MemoryFileSystem::TryLockDirectory(const std::string& name) {
  // Directory locks live in a set apart from file locks.
  std::string key = ExistingDirectory(name);
  if (!locked_directories_.insert(key).second) return nullptr;
  return std::make_unique<MemoryLock>(locked_directories_, key);
}

bool MemoryFileSystem::Denotes(const std::string& name, const FileIdentity& file) {
  auto it = files_.find(Key(name));
  return it != files_.end() && IdentityFor(it->second.inode) == file;
}

RemoveOutcome MemoryFileSystem::RemoveIfDenotes(const std::string& name, const FileIdentity& file) {
  return RemoveIfStill(name, file, false);
}

RemoveOutcome MemoryFileSystem::RemoveIfEmpty(const std::string& name, const FileIdentity& file) {
  return RemoveIfStill(name, file, true);
}

// Identity is tested before the read-only mark, so a read-only file that replaced the expected one
// reports kOtherFile, not kRefused. With only_empty, the expected file also reports kOtherFile
// once it holds bytes.
RemoveOutcome MemoryFileSystem::RemoveIfStill(const std::string& name, const FileIdentity& file, bool only_empty) {
  auto it = files_.find(Key(name));
  if (it == files_.end()) return RemoveOutcome::kNoFile;
  if (IdentityFor(it->second.inode) != file || (only_empty && !it->second.bytes.empty()))
    return RemoveOutcome::kOtherFile;
  if (it->second.read_only) return RemoveOutcome::kRefused;
  files_.erase(it);
  return RemoveOutcome::kRemoved;
}

bool MemoryFileSystem::RemoveIfUnchangedFor(const std::string& name, const FileIdentity& file, int seconds) {
  // No clock is involved: for any positive number of seconds the mark alone decides, and 0 ignores
  // it. Denotes comes first, so at() finds the entry.
  if (seconds > 0 && Denotes(name, file) && files_.at(Key(name)).changed_just_now) return false;
  return RemoveIfDenotes(name, file) == RemoveOutcome::kRemoved;
}

// The directory is looked up before anything is recorded, so a failed call leaves no entry.
void MemoryFileSystem::SyncDirectory(const std::string& name) { directory_syncs_.push_back(ExistingDirectory(name)); }

void MemoryFileSystem::SetModified(const std::string& name, int64_t modified_ns) {
  Existing(name).modified_ns = modified_ns;
}

std::vector<ListedFile> MemoryFileSystem::ListFiles(const std::string& directory) {
  const std::string key = ExistingDirectory(directory);
  std::vector<ListedFile> listed;
  // Lists direct children only: for "A", the key "A/X" is listed as "X", and "A/B/X" is left out.
  // Results come in key order.
  for (const auto& [name, entry] : files_)
    if (ParentKey(name) == key)
      listed.push_back({name.substr(key.empty() ? 0 : key.size() + 1), entry.bytes.size(), entry.modified_ns});
  return listed;
}

}  // namespace kveldor
