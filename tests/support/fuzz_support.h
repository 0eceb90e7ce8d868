// Shared pieces of the fuzz targets: the example BBS directory as a fixture,
// a file system guard that stops the run the moment a name outside the
// program's own files is touched, and the check that an import file is a
// sequence of whole messages. A broken property aborts, so libFuzzer keeps
// the input as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_format.h"
#include "country/country_file.h"
#include "platform/file_system.h"
#include "state/options_file.h"
#include "testing/memory_file_system.h"

namespace kveldor::fuzz {

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

inline std::string Printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Every file of the example BBS directory, read once, name relative to it.
inline const std::map<std::string, std::string>& ExampleBbs() {
  static const std::map<std::string, std::string> files = [] {
    std::map<std::string, std::string> loaded;
    const std::filesystem::path root = KVELDOR_EXAMPLE_BBS;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      loaded[std::filesystem::relative(entry.path(), root).string()] =
          std::string(std::istreambuf_iterator<char>(in), {});
    }
    if (loaded.empty()) Fail("example BBS directory " + root.string() + " is empty or missing");
    return loaded;
  }();
  return files;
}

// The example BBS files in a file system, leaving out those named in skip.
// The set is built once per skip list and copied for every run.
inline MemoryFileSystem ExampleBbsFiles(const std::vector<std::string>& skip = {}) {
  static std::map<std::vector<std::string>, MemoryFileSystem> built;
  auto it = built.find(skip);
  if (it == built.end()) {
    MemoryFileSystem files;
    for (const auto& [name, bytes] : ExampleBbs()) {
      bool skipped = false;
      for (const std::string& s : skip) skipped = skipped || name == s;
      if (!skipped) files.SetFile(name, bytes);
    }
    it = built.emplace(skip, files).first;
  }
  return it->second;
}

// The names a run may touch: the setup file, the request file (with or
// without its extension), the import file, the error log, the program's own
// files under the work path, white-pages files under the white-pages path,
// kveldor.conf and the country file.
struct AllowedNames {
  std::string request_file = "TOLMA.IN";
  std::string reply_file = "TOLMA.OUT";
  std::string work_path = ".\\";
  std::string wp_path = "WP\\";
  bool settings_known = true;  // false until the setup file has been read

  static bool IsWpFileTail(std::string_view tail) {
    // A group digit, at most one more character (not a separator), ".WP".
    if (tail.size() < 4 || tail.size() > 5) return false;
    if (tail[0] < '0' || tail[0] > '9') return false;
    if (tail.substr(tail.size() - 3) != ".WP") return false;
    if (tail.size() == 5 && (tail[1] == '/' || tail[1] == '\\' || static_cast<unsigned char>(tail[1]) < 32))
      return false;
    return true;
  }

  bool Allows(const std::string& name) const {
    const std::string request_base =
        request_file.size() > 3 ? request_file.substr(0, request_file.size() - 3) : request_file;
    if (name == "KVELDOR.CFG" || name == request_file || name == request_base || name == reply_file ||
        name == "ERROR.LOG")
      return true;
    if (!settings_known) return false;
    // This program's own settings file, and the country file it may read.
    if (name == kOptionsFileName || name == kCtyDatPath || name == kCtyCsvPath) return true;
    for (const char* own : {"KVELDOR.LOG", "KVELDOR.TRL", "KVELDOR.REP", "ROTATE.TRL"})
      if (name == work_path + own) return true;
    return name.size() > wp_path.size() && name.compare(0, wp_path.size(), wp_path) == 0 &&
           IsWpFileTail(std::string_view(name).substr(wp_path.size()));
  }
};

// Passes every operation on to the inner file system after checking its name.
class GuardedFileSystem : public FileSystem {
 public:
  GuardedFileSystem(FileSystem& inner, std::function<bool(const std::string&)> allows)
      : inner_(inner), allows_(std::move(allows)) {}

  bool Found(const std::string& name) override { return inner_.Found(Check(name)); }
  int64_t SizeOf(const std::string& name) override { return inner_.SizeOf(Check(name)); }
  std::unique_ptr<TextReader> OpenText(const std::string& name) override { return inner_.OpenText(Check(name)); }
  std::unique_ptr<AppendFile> OpenAppend(const std::string& name) override { return inner_.OpenAppend(Check(name)); }
  std::unique_ptr<RawFile> OpenRaw(const std::string& name, bool writable) override {
    return inner_.OpenRaw(Check(name), writable);
  }
  void Remove(const std::string& name) override { inner_.Remove(Check(name)); }
  void Truncate(const std::string& name, uint64_t length) override { inner_.Truncate(Check(name), length); }
  std::unique_ptr<FileLock> TryLock(const std::string& name) override { return inner_.TryLock(Check(name)); }
  // The working directory ("") and the folders of the program's own files.
  std::unique_ptr<FileLock> TryLockDirectory(const std::string& name) override { return inner_.TryLockDirectory(name); }
  bool Denotes(const std::string& name, const FileIdentity& file) override { return inner_.Denotes(Check(name), file); }
  RemoveOutcome RemoveIfDenotes(const std::string& name, const FileIdentity& file) override {
    return inner_.RemoveIfDenotes(Check(name), file);
  }
  RemoveOutcome RemoveIfEmpty(const std::string& name, const FileIdentity& file) override {
    return inner_.RemoveIfEmpty(Check(name), file);
  }
  bool RemoveIfUnchangedFor(const std::string& name, const FileIdentity& file, int seconds) override {
    return inner_.RemoveIfUnchangedFor(Check(name), file, seconds);
  }
  void SyncDirectory(const std::string& name) override { inner_.SyncDirectory(name); }

 private:
  const std::string& Check(const std::string& name) {
    if (!allows_(name)) Fail("touched a file outside the program's names: \"" + Printable(name) + "\"");
    return name;
  }
  FileSystem& inner_;
  std::function<bool(const std::string&)> allows_;
};

// The import file must be whole messages: a "SP " head line, lines of which
// none could end the message or start another one for the BBS, and "/EX".
inline void CheckWholeMessages(const std::string& text) {
  const ImportFileMessages split = SplitImportFile(text);
  if (!split.problems.empty()) Fail(Printable(split.problems.front()));
}

}  // namespace kveldor::fuzz
