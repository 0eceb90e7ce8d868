// In-memory twin of the file system for tests: files are byte strings under
// DOS-style names (case-insensitive, backslash or slash as separator, drive
// letter dropped). Directories must be made before files can live in them;
// the root always exists.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/file_system.h"

namespace kveldor {

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();

  void AddDirectory(const std::string& name);
  void SetFile(const std::string& name, std::string bytes);
  // Content of a file; std::nullopt-like empty flag through Has().
  bool Has(const std::string& name) const;
  std::string Content(const std::string& name) const;
  void SetReadOnly(const std::string& name, bool read_only);

  bool Found(const std::string& name) override;
  int64_t SizeOf(const std::string& name) override;
  std::unique_ptr<TextReader> OpenText(const std::string& name) override;
  std::unique_ptr<AppendFile> OpenAppend(const std::string& name) override;
  std::unique_ptr<RawFile> OpenRaw(const std::string& name, bool writable) override;
  void Remove(const std::string& name) override;
  void Truncate(const std::string& name, uint64_t length) override;
  std::unique_ptr<FileLock> TryLock(const std::string& name) override;

  // Key under which a name is stored: separators unified, drive dropped, upper case.
  static std::string Key(const std::string& name);

 private:
  struct Entry {
    std::string bytes;
    bool read_only = false;
  };
  Entry& Existing(const std::string& name);
  Entry& Creatable(const std::string& name);

  std::map<std::string, Entry> files_;
  std::set<std::string> directories_;
  std::set<std::string> locked_;
  friend class MemoryLock;
};

}  // namespace kveldor
