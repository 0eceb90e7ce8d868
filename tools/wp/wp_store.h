// Applying entries to the server's white-pages files on disk.
#pragma once

#include <string>
#include <vector>

#include "tools/common/tool_files.h"
#include "tools/wp/wp_entry.h"

namespace kveldor::wp {

// Where the files are: the Kveldor working directory and the white-pages path
// and file mode of its setup file (WpPath, WpFileMode).
struct WpStoreSettings {
  std::string base_directory;
  std::string wp_path;
  std::string file_mode;
};

struct WpFileOutcome {
  std::string name;   // the file's name as the server forms it (WpPath + "1C.WP")
  long evicted = 0;   // records that left to keep the file within the limit
  long duplicates = 0;
  bool written = false;
  std::string error;  // why the file was left as it was
};

struct WpStoreReport {
  long added = 0, changed = 0, unchanged = 0, without_data = 0;
  long not_applied = 0;  // entries for files that could not be read or written
  std::vector<WpFileOutcome> files;  // files touched, in name order
  std::vector<std::string> created_directories;
};

// Merges the entries, in their order, into the files the server looks them up
// in. Each changed file is written whole under a new name and then renamed
// over the old one, so a server run reads either the old or the new file.
// Holds an exclusive lock on the white-pages directory meanwhile, so two runs
// of the tool do not undo each other. Every file operation goes through
// files. true when every file was handled.
bool ApplyWpEntries(const WpStoreSettings& settings, const std::vector<WpEntry>& entries, tools::ToolFiles& files,
                    WpStoreReport& report);

}  // namespace kveldor::wp
