// The server's white-pages files on disk, as the tool reads and rewrites them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/tool_files.h"
#include "tools/wp/wp_entry.h"
#include "tools/wp/wp_file.h"

namespace kveldor::wp {

// Where the files are: the Kveldor working directory and the white-pages path
// and file mode of its setup file (WpPath, WpFileMode).
struct WpStoreSettings {
  std::string base_directory;
  std::string wp_path;
  std::string file_mode;
};

// The white-pages directory, locked for the tool while this lives: two runs
// of the tool do not undo each other's changes.
struct WpDirectory {
  std::string path;
  std::unique_ptr<tools::HeldLock> lock;
  std::vector<std::string> created;  // directories made to reach it
  bool exists = false;               // false: not there and not created
};

// Resolves the directory of the white-pages path, makes it (and its
// parents) when create is true, locks it, and removes what a killed run
// left there (files written under their new name, "1C.WP.new", never
// renamed into place). A missing directory without create is no failure:
// exists stays false.
bool OpenWpDirectory(const WpStoreSettings& settings, tools::ToolFiles& files, bool create, WpDirectory& directory,
                     std::string& error);

struct WpChange {
  std::string call;
  MergeOutcome outcome;
  long number;  // the entry's line or record number
};

struct WpFileOutcome {
  std::string name;  // the file's name as the server forms it (WpPath + "1C.WP")
  long evicted = 0;  // records that left to keep the file within the limit
  long duplicates = 0;
  bool written = false;
  std::string error;                       // why the file was left as it was
  std::vector<WpChange> changes;           // entries that added or changed a record, once written
  std::vector<std::string> evicted_calls;  // the calls of the records that left
};

struct WpStoreReport {
  long added = 0, changed = 0, unchanged = 0, without_data = 0;
  long not_applied = 0;              // entries for files that could not be read or written
  std::vector<WpFileOutcome> files;  // files touched, in name order
};

// Called once a file was written (renamed into place).
using WpFileWritten = std::function<void(const WpFileOutcome&)>;

// Merges the entries, in their order, into the files of the locked
// directory that the server looks them up in. Each changed file is written
// whole under a new name and then renamed over the old one, so a server run
// reads either the old or the new file. Every file operation goes through
// files. true when every file was handled.
bool ApplyWpEntries(const WpStoreSettings& settings, const WpDirectory& directory, const std::vector<WpEntry>& entries,
                    tools::ToolFiles& files, WpStoreReport& report, const WpFileWritten& written = {});

// The file of a call as the server names it; false when the call has none.
bool WpFileOf(const WpStoreSettings& settings, const std::string& call, std::string& name);

// The white-pages files of the locked directory, as the server names them,
// in name order.
bool ListWpFiles(const WpStoreSettings& settings, const WpDirectory& directory, tools::ToolFiles& files,
                 std::vector<std::string>& names, std::string& error);

// Reads one file (missing: empty), hands its records to edit, and, unless
// dry_run, writes it back when its bytes changed. outcome.written tells.
using WpFileEdit = std::function<void(WpFileContent& content)>;
bool EditWpFile(const WpStoreSettings& settings, const std::string& name, tools::ToolFiles& files, bool dry_run,
                const WpFileEdit& edit, WpFileOutcome& outcome);

}  // namespace kveldor::wp
