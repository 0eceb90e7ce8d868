/*
 * Groups the entries by the file their call belongs to, then takes each file once through reading,
 * parsing, merging, fitting to the size limit and formatting, and replaces it only if the bytes
 * differ. The directory is made and locked before the first read, because a file changed between
 * reading and replacing would lose that change. A failure before the loop ends the run, while a
 * failure on one file is noted in its outcome and the others still go ahead.
 */
#include "tools/wp/wp_store.h"

#include <cerrno>
#include <map>

#include "platform/error.h"
#include "platform/real_file_system.h"
#include "tools/wp/wp_file.h"
#include "whitepages/wp_file_name.h"

namespace kveldor::wp {
namespace {

// A file larger than this is no white-pages file the tool will take apart.
constexpr size_t kLargestReadable = 16 * 1024 * 1024;

using tools::FileInfo;
using tools::ToolFiles;

std::string SystemError(const std::string& what, const std::string& path) { return tools::SystemFailure(what, path); }

// Creates the directory and any missing parents; records those it made.
bool MakeDirectories(ToolFiles& files, const std::string& dir, std::vector<std::string>& created, std::string& error) {
  FileInfo info;
  if (!files.Stat(dir, info)) {
    error = SystemError("cannot look at", dir);
    return false;
  }
  if (info.exists) {
    if (info.directory) return true;
    error = dir + " is not a directory";
    return false;
  }
  // Parents are made first, so created lists them from the top down. The recursion stops at a
  // directory that exists or at one that is its own parent, such as the root. After a failure, the
  // directories already made stay in place and in the list.
  if (dir != tools::ParentDirectory(dir) && !MakeDirectories(files, tools::ParentDirectory(dir), created, error))
    return false;
  // EEXIST is no failure: the directory may have appeared since the Stat above.
  if (!files.MakeDirectory(dir) && errno != EEXIST) {
    error = SystemError("cannot create directory", dir);
    return false;
  }
  created.push_back(dir);
  return true;
}

// The whole file, or empty when it does not exist (a dangling link included).
bool ReadWhole(ToolFiles& files, const std::string& path, std::string& text, std::string& error) {
  const bool read = files.Read(path, text, kLargestReadable);
  // Saved at once, because the Stat below can overwrite errno. A missing file is settled before
  // that Stat and gives empty text, so the caller starts a new file from it.
  const int read_error = errno;
  if (!read) text.clear();
  if (!read && read_error == ENOENT) return true;
  FileInfo info;
  if (!files.Stat(path, info)) {
    error = SystemError("cannot read", path);
    return false;
  }
  // Checked even after a successful read, so that something other than a regular file is not later
  // replaced by one.
  if (!info.regular) {
    error = path + " is not a regular file";
    return false;
  }
  if (read) return true;
  // SystemError is handed no error code, so the one from the read is put back for it after the
  // Stat.
  errno = read_error;
  error = read_error == EFBIG ? path + " is too large to be a white-pages file" : SystemError("cannot read", path);
  return false;
}

// Writes text under a new name beside path, then renames it over path.
bool ReplaceFile(ToolFiles& files, const std::string& path, const std::string& text, std::string& error) {
  if (!files.WriteReplacing(path, path + ".new", text)) {
    error = SystemError("cannot write", path);
    return false;
  }
  // The rename changes the directory and not the file's own data, so the directory is synced after
  // it. The result of ReplaceFile does not depend on this step.
  files.SyncDirectory(tools::ParentDirectory(path));
  return true;
}

}  // namespace

bool ApplyWpEntries(const WpStoreSettings& settings, const std::vector<WpEntry>& entries, tools::ToolFiles& io,
                    WpStoreReport& report) {
  // Used only to turn names into full paths; reading, writing and locking go through io.
  RealFileSystem files(settings.base_directory);
  // Holds pointers into the caller's entries, which outlive this call. Entries for one file keep
  // their order, so a later one is merged onto the result of an earlier one, and the map yields
  // the files in name order.
  std::map<std::string, std::vector<const WpEntry*>> by_file;
  for (const WpEntry& entry : entries) {
    std::string name;
    if (!WpFileName(entry.call, settings.wp_path, settings.file_mode, name)) {
      ++report.not_applied;
      continue;
    }
    by_file[name].push_back(&entry);
  }
  if (by_file.empty()) return true;

  // Every file shares the white-pages path, so they share one directory.
  std::string directory;
  try {
    directory = tools::ParentDirectory(files.Resolve(by_file.begin()->first));
  } catch (const KveldorError&) {
    report.not_applied += static_cast<long>(entries.size());
    return false;
  }
  std::string error;
  if (!MakeDirectories(io, directory, report.created_directories, error)) {
    report.files.push_back({settings.wp_path, 0, 0, false, error});
    report.not_applied += static_cast<long>(entries.size());
    return false;
  }
  // Held until the function returns, so it covers reading, merging and replacing for all the
  // files.
  const auto lock = io.Lock(directory, true);
  if (!lock) {
    report.files.push_back({settings.wp_path, 0, 0, false, SystemError("cannot lock", directory)});
    report.not_applied += static_cast<long>(entries.size());
    return false;
  }

  bool all_done = true;
  for (const auto& [name, file_entries] : by_file) {
    WpFileOutcome outcome;
    outcome.name = name;
    std::string path, text;
    try {
      path = files.Resolve(name);
    } catch (const KveldorError&) {
      outcome.error = "bad file name";
    }
    // The return value is not needed, because ReadWhole sets the error on each path that returns
    // false.
    if (outcome.error.empty()) ReadWhole(io, path, text, outcome.error);
    if (!outcome.error.empty()) {
      report.not_applied += static_cast<long>(file_entries.size());
      report.files.push_back(outcome);
      all_done = false;
      continue;
    }

    WpFileContent content;
    // Before C++20 a lambda cannot capture a structured binding such as name, so it uses this
    // copy.
    const std::string file_name = name;
    const std::string wp_path = settings.wp_path, mode = settings.file_mode;
    // The callback tells the parser whether a call belongs in this file, using the same WpFileName
    // rule that grouped the entries.
    ParseWpFile(text, [&](const std::string& call) {
      std::string own;
      return WpFileName(call, wp_path, mode, own) && own == file_name;
    }, content);
    outcome.duplicates = content.duplicates;

    // Counted apart from the report until the file's outcome is known. If it cannot be fitted or
    // written, its entries count only as not applied.
    long added = 0, changed = 0, unchanged = 0, without_data = 0;
    for (const WpEntry* entry : file_entries) {
      switch (MergeWpEntry(content, *entry)) {
        case MergeOutcome::kAdded: ++added; break;
        case MergeOutcome::kChanged: ++changed; break;
        case MergeOutcome::kUnchanged: ++unchanged; break;
        case MergeOutcome::kNoData: ++without_data; break;
      }
    }
    outcome.evicted = FitWpFile(content);
    // A negative result means that dropping records cannot bring the file within the limit. It is
    // set to 0 so that the report shows no negative count, and the file is not touched.
    if (outcome.evicted < 0) {
      outcome.evicted = 0;
      outcome.error = "lines that are no records already fill the file beyond " + std::to_string(kWpFileLimit) +
                      " bytes; left as it was";
      report.not_applied += static_cast<long>(file_entries.size());
      report.files.push_back(outcome);
      all_done = false;
      continue;
    }
    // A file is written only when its bytes change; entries that leave them
    // as they were changed nothing.
    const std::string new_text = FormatWpFile(content);
    // An entry can be merged and still leave the same bytes, for example when fitting drops it
    // again. With 1 added, 2 changed and 4 unchanged, the file then reports 7 unchanged and no
    // others.
    if (new_text == text) {
      unchanged += added + changed;
      added = changed = 0;
    } else {
      if (!ReplaceFile(io, path, new_text, outcome.error)) {
        report.not_applied += static_cast<long>(file_entries.size());
        report.files.push_back(outcome);
        all_done = false;
        continue;
      }
      outcome.written = true;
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
