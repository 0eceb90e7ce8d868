// Where kveldor-fbb finds its configuration: a few "key = value" lines
//     dir = /var/lib/kveldor                   the Kveldor working directory
//     callbook = /var/lib/kveldor/CALLBOOK.DB  the SAM callbook (optional)
//     kveldor = /usr/bin/kveldor               the server program (optional)
// read from the first of its places that holds a setting, so a file of
// comments alone (a template nobody has filled in) does not hide the next.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/common/tool_files.h"

namespace kveldor::fbb {

inline constexpr const char* kAdapterConfName = "kveldor-fbb.conf";
inline constexpr const char* kSystemAdapterConf = "/etc/kveldor/kveldor-fbb.conf";

// True when conf holds at least one "key = value" line that is no comment.
bool HoldsSetting(std::string_view conf);

struct AdapterConf {
  std::string path;  // the file taken; empty when none holds a setting
  std::string text;
};

// The first of candidates that holds a setting. A candidate that is there but
// cannot be read is passed over with a note saying so.
AdapterConf FindAdapterConf(tools::ToolFiles& files, const std::vector<std::string>& candidates,
                            std::vector<std::string>& notes);

}  // namespace kveldor::fbb
