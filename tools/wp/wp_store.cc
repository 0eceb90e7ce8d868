#include "tools/wp/wp_store.h"

#include <map>

#include "common/text.h"
#include "platform/error.h"
#include "platform/real_file_system.h"
#include "whitepages/wp_file_name.h"

namespace kveldor::wp {
namespace {

// A file larger than this is no white-pages file the tool will take apart.
constexpr size_t kLargestReadable = 16 * 1024 * 1024;

using tools::FileInfo;
using tools::FileStatus;
using tools::ToolFiles;

// Creates the directory and any missing parents; records those it made.
bool MakeDirectories(ToolFiles& files, const std::string& dir, std::vector<std::string>& created, std::string& error) {
  FileInfo info;
  if (const FileStatus looked = files.Stat(dir, info); !looked) {
    error = looked.Describe("cannot look at", dir);
    return false;
  }
  if (info.exists) {
    if (info.directory) return true;
    error = dir + " is not a directory";
    return false;
  }
  if (dir != tools::ParentDirectory(dir) && !MakeDirectories(files, tools::ParentDirectory(dir), created, error))
    return false;
  if (const FileStatus made = files.MakeDirectory(dir); !made && made.kind() != FileStatus::Kind::kExists) {
    error = made.Describe("cannot create directory", dir);
    return false;
  }
  created.push_back(dir);
  return true;
}

// The whole file, or empty when it does not exist (a dangling link included).
bool ReadWhole(ToolFiles& files, const std::string& path, std::string& text, std::string& error) {
  const FileStatus read = files.Read(path, text, kLargestReadable);
  if (!read) text.clear();
  if (read.kind() == FileStatus::Kind::kNotFound) return true;
  FileInfo info;
  if (const FileStatus looked = files.Stat(path, info); !looked) {
    error = looked.Describe("cannot read", path);
    return false;
  }
  if (!info.regular) {
    error = path + " is not a regular file";
    return false;
  }
  if (read) return true;
  error = read.kind() == FileStatus::Kind::kTooBig ? path + " is too large to be a white-pages file"
                                                   : read.Describe("cannot read", path);
  return false;
}

// Writes text under a new name beside path, then renames it over path.
bool ReplaceFile(ToolFiles& files, const std::string& path, const std::string& text, std::string& error) {
  if (const FileStatus written = files.WriteReplacing(path, path + ".new", text); !written) {
    error = written.Describe("cannot write", path);
    return false;
  }
  (void)files.SyncDirectory(tools::ParentDirectory(path));
  return true;
}

// Removes what a killed run left in the white-pages directory: files written
// under their new name ("1C.WP.new") and never renamed into place. Only a run
// holding the directory's lock writes them, so none of them is in use.
void RemoveLeftovers(ToolFiles& files, const std::string& directory) {
  std::vector<std::string> names;
  if (!files.List(directory, names)) return;
  bool removed = false;
  for (const std::string& name : names) {
    const std::string upper = UpperCase(name);
    if (upper.size() > 7 && upper.compare(upper.size() - 7, 7, ".WP.NEW") == 0)
      removed = static_cast<bool>(files.Remove(directory + "/" + name)) || removed;
  }
  if (removed) (void)files.SyncDirectory(directory);
}

// A file's text and its records, the ones whose file it is.
bool LoadWpFile(const WpStoreSettings& settings, const std::string& name, ToolFiles& io, std::string& path,
                std::string& text, WpFileContent& content, std::string& error) {
  try {
    path = RealFileSystem(settings.base_directory).Resolve(name);
  } catch (const KveldorError&) {
    error = "bad file name";
    return false;
  }
  if (!ReadWhole(io, path, text, error)) return false;
  ParseWpFile(
      text,
      [&](const std::string& call) {
        std::string own;
        return WpFileName(call, settings.wp_path, settings.file_mode, own) && own == name;
      },
      content);
  return true;
}

// Keeps the file within the server's limit and writes it when its bytes
// changed (not when dry_run).
bool StoreWpFile(ToolFiles& io, const std::string& path, const std::string& text, WpFileContent& content, bool dry_run,
                 WpFileOutcome& outcome) {
  std::vector<std::string> before;
  for (const auto& [call, record] : content.records) before.push_back(call);
  outcome.evicted = FitWpFile(content);
  if (outcome.evicted < 0) {
    outcome.evicted = 0;
    outcome.error = "lines that are no records already fill the file beyond " + std::to_string(kWpFileLimit) +
                    " bytes; left as it was";
    return false;
  }
  if (outcome.evicted > 0)
    for (const std::string& call : before)
      if (!content.records.count(call)) outcome.evicted_calls.push_back(call);
  const std::string new_text = FormatWpFile(content);
  if (new_text == text || dry_run) return true;
  if (!ReplaceFile(io, path, new_text, outcome.error)) return false;
  outcome.written = true;
  return true;
}

}  // namespace

bool OpenWpDirectory(const WpStoreSettings& settings, ToolFiles& io, bool create, WpDirectory& directory,
                     std::string& error) {
  try {
    directory.path =
        tools::ParentDirectory(RealFileSystem(settings.base_directory).Resolve(settings.wp_path + "0A.WP"));
  } catch (const KveldorError&) {
    error = "the white-pages path " + settings.wp_path + " names no directory";
    return false;
  }
  FileInfo info;
  if (!create) {
    if (const FileStatus looked = io.Stat(directory.path, info); !looked) {
      error = looked.Describe("cannot look at", directory.path);
      return false;
    }
    if (!info.exists) return true;
  }
  if (!MakeDirectories(io, directory.path, directory.created, error)) return false;
  directory.exists = true;
  if (const FileStatus locked = io.Lock(directory.path, true, directory.lock); !locked) {
    error = locked.Describe("cannot lock", directory.path);
    return false;
  }
  RemoveLeftovers(io, directory.path);
  return true;
}

bool WpFileOf(const WpStoreSettings& settings, const std::string& call, std::string& name) {
  return WpFileName(call, settings.wp_path, settings.file_mode, name);
}

bool ListWpFiles(const WpStoreSettings& settings, const WpDirectory& directory, ToolFiles& io,
                 std::vector<std::string>& names, std::string& error) {
  names.clear();
  if (!directory.exists) return true;
  std::vector<std::string> listed;
  if (const FileStatus list = io.List(directory.path, listed); !list) {
    error = list.Describe("cannot list", directory.path);
    return false;
  }
  std::map<std::string, bool> found;
  for (const std::string& entry : listed) {
    const std::string upper = UpperCase(entry);
    // "1C.WP", or "1.WP" for a call whose last character is a blank.
    if (upper.size() < 4 || upper.size() > 5 || !IsDigit(upper[0]) || upper.compare(upper.size() - 3, 3, ".WP") != 0)
      continue;
    const std::string name = settings.wp_path + upper;
    std::string resolved;
    try {
      resolved = RealFileSystem(settings.base_directory).Resolve(name);
    } catch (const KveldorError&) {
      continue;
    }
    if (resolved == directory.path + "/" + entry) found[name] = true;
  }
  for (const auto& [name, yes] : found) names.push_back(name);
  return true;
}

bool EditWpFile(const WpStoreSettings& settings, const std::string& name, ToolFiles& io, bool dry_run,
                const WpFileEdit& edit, WpFileOutcome& outcome) {
  outcome.name = name;
  std::string path, text;
  WpFileContent content;
  if (!LoadWpFile(settings, name, io, path, text, content, outcome.error)) return false;
  outcome.duplicates = content.duplicates;
  edit(content);
  return StoreWpFile(io, path, text, content, dry_run, outcome);
}

bool ApplyWpEntries(const WpStoreSettings& settings, const WpDirectory& directory, const std::vector<WpEntry>& entries,
                    ToolFiles& io, WpStoreReport& report, const WpFileWritten& written) {
  std::map<std::string, std::vector<const WpEntry*>> by_file;
  for (const WpEntry& entry : entries) {
    std::string name;
    if (!WpFileOf(settings, entry.call, name)) {
      ++report.not_applied;
      continue;
    }
    by_file[name].push_back(&entry);
  }
  if (by_file.empty()) return true;
  if (!directory.exists) {
    report.not_applied += static_cast<long>(entries.size());
    return false;
  }

  bool all_done = true;
  for (const auto& file : by_file) {
    // Named, not bound: a lambda below uses them.
    const std::string& name = file.first;
    const std::vector<const WpEntry*>& file_entries = file.second;
    long added = 0, changed = 0, unchanged = 0, without_data = 0;
    std::vector<WpChange> changes;
    WpFileOutcome outcome;
    const bool done = EditWpFile(
        settings, name, io, false,
        [&](WpFileContent& content) {
          for (const WpEntry* entry : file_entries) {
            const MergeOutcome merged = MergeWpEntry(content, *entry);
            switch (merged) {
              case MergeOutcome::kAdded: ++added; break;
              case MergeOutcome::kChanged: ++changed; break;
              case MergeOutcome::kUnchanged: ++unchanged; break;
              case MergeOutcome::kNoData: ++without_data; break;
            }
            if (merged == MergeOutcome::kAdded || merged == MergeOutcome::kChanged)
              changes.push_back({entry->call, merged, entry->number});
          }
        },
        outcome);
    if (!done) {
      report.not_applied += static_cast<long>(file_entries.size());
      report.files.push_back(outcome);
      all_done = false;
      continue;
    }
    // A file is written only when its bytes change; entries that leave them
    // as they were changed nothing.
    if (!outcome.written) {
      unchanged += added + changed;
      added = changed = 0;
    } else {
      // A call both added and changed by later entries is reported once, as
      // added, with the number of the last entry that changed it.
      std::map<std::string, WpChange> last;
      for (const WpChange& c : changes) {
        const auto [it, first] = last.emplace(c.call, c);
        if (!first) it->second.number = c.number;
      }
      for (auto& [call, change] : last) outcome.changes.push_back(std::move(change));
      if (written) written(outcome);
    }
    report.added += added;
    report.changed += changed;
    report.unchanged += unchanged;
    report.without_data += without_data;
    report.files.push_back(outcome);
  }
  return all_done;
}

}  // namespace kveldor::wp
