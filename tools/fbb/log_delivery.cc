#include "tools/fbb/log_delivery.h"

#include <string_view>

#include "tools/fbb/fbb_dialect.h"

namespace kveldor::fbb {

// kveldor-wp leaves its messages for this adapter by these names.
static_assert(std::string_view(tools::kFbbSysopAdapter.queue_directory) == kNames.queue_directory);

Delivered DeliverLog(const AdapterSettings& settings, const LogDelivery& delivery, tools::ToolFiles& files,
                     std::vector<std::string>& notes) {
  tools::LogHandOver fbb = tools::HandOverFor(tools::kFbbSysopAdapter, settings.work_dir, settings.queue_lock_wait_ms);
  fbb.reject_file = kNames.reject;
  fbb.dialect = &kFbbImport;
  // The message for FBB begins with the "#" line (the server's log with its head).
  fbb.is_message = [](std::string_view text) { return text.substr(0, 3) == "#\r\n"; };
  fbb.hand_over = [&](const std::string& message, std::string& error) {
    return AppendToImportFile(files, settings, {{"", message}}, notes, error);
  };
  return tools::DeliverLog(fbb, delivery, files, notes);
}

}  // namespace kveldor::fbb
