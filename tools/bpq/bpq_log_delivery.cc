#include "tools/bpq/bpq_log_delivery.h"

#include <string_view>

#include "common/text.h"
#include "tools/bpq/bpq_dialect.h"

namespace kveldor::bpq {

// kveldor-wp leaves its messages for this adapter by these names.
static_assert(std::string_view(tools::kBpqSysopAdapter.queue_directory) == kNames.queue_directory);

namespace {

// The log once it is LinBPQ's message: a head ending in a log BID ("$L" and
// eleven base-36 digits), and the end line (the server's log has neither).
bool IsLogMessage(std::string_view text) {
  constexpr std::string_view kEnd = "\r\n/EX\r\n";
  const size_t head_end = text.find("\r\n");
  if (head_end == std::string_view::npos || head_end < 14 || text.size() < kEnd.size() ||
      text.substr(text.size() - kEnd.size()) != kEnd)
    return false;
  const std::string_view bid = text.substr(head_end - 14, 14);
  if (bid.substr(0, 3) != " $L") return false;
  for (const char c : bid.substr(3))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

}  // namespace

tools::Delivered DeliverLog(const AdapterSettings& settings, const tools::LogDelivery& delivery,
                            tools::ToolFiles& files, std::vector<std::string>& notes) {
  const std::string send_path = settings.work_dir + "/" + kSendFile;
  tools::LogHandOver bpq = tools::HandOverFor(tools::kBpqSysopAdapter, settings.work_dir, settings.queue_lock_wait_ms);
  bpq.reject_file = kNames.reject;
  bpq.dialect = &kBpqImport;
  bpq.is_message = IsLogMessage;
  bpq.hand_over = [&](const std::string& message, std::string& error) {
    std::string sending;
    if (const tools::FileStatus read = files.Read(send_path, sending); !read) {
      if (read.kind() != tools::FileStatus::Kind::kNotFound) {
        error = read.Describe("cannot read", send_path);
        return false;
      }
      sending.clear();
    }
    // A delivery cut short after this step finds its message there already.
    if (Contains(sending, message.substr(0, message.find("\r\n") + 2))) return true;
    if (const tools::FileStatus written =
            files.WriteReplacing(send_path, tools::TemporaryName(kTemporaryNaming, send_path), sending + message);
        !written) {
      error = written.Describe("cannot write", send_path);
      return false;
    }
    (void)files.SyncDirectory(settings.work_dir);
    return true;
  };
  return tools::DeliverLog(bpq, delivery, files, notes);
}

}  // namespace kveldor::bpq
