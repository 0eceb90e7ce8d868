/*
 * Picks the configuration by reading the candidates in order and stopping at the first with a line
 * that SplitConfLine accepts. What the settings mean is left to the caller.
 */
#include "tools/fbb/adapter_conf.h"

#include "common/message_format.h"
#include "common/text.h"
#include "tools/common/conf_lines.h"

namespace kveldor::fbb {

bool HoldsSetting(std::string_view conf) {
  std::string key, value;
  for (const std::string& line : SplitTextLines(conf))
    if (tools::SplitConfLine(line, key, value)) return true;
  return false;
}

AdapterConf FindAdapterConf(tools::ToolFiles& files, const std::vector<std::string>& candidates,
                            std::vector<std::string>& notes) {
  for (const std::string& path : candidates) {
    std::string text;
    if (const tools::FileStatus read = files.Read(path, text); !read) {
      const tools::FileStatus::Kind kind = read.kind();
      // A place without a file is normal and gets no note; other read failures are told.
      if (kind != tools::FileStatus::Kind::kNotFound && kind != tools::FileStatus::Kind::kNotADirectory)
        notes.push_back(read.Describe("cannot read", path));
      continue;
    }
    if (HoldsSetting(text)) return {path, text};
  }
  // An empty path tells the caller that no candidate held a setting.
  return {};
}

}  // namespace kveldor::fbb
