#include "tools/fbb/adapter_conf.h"

#include <cerrno>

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
    if (!files.Read(path, text)) {
      if (errno != ENOENT && errno != ENOTDIR) notes.push_back(tools::SystemFailure("cannot read", path));
      continue;
    }
    if (HoldsSetting(text)) return {path, text};
  }
  return {};
}

}  // namespace kveldor::fbb
