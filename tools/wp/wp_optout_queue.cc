/*
 * Turns the text of the removal queue into requests and a count of the lines it can't use.
 * ReadOptOutQueue cuts the text into whole lines and hands each non-empty one to ReadLine, which
 * splits off the call, the time and the head and has Shaped check the layout of the time.
 */
#include "tools/wp/wp_optout_queue.h"

#include "tools/wp/wp_entry.h"

namespace kveldor::wp {
namespace {

bool Shaped(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

bool ReadLine(std::string_view line, OptOutRequest& request) {
  const size_t call_end = line.find(' ');
  if (call_end == std::string_view::npos) return false;
  const std::string_view call = line.substr(0, call_end);
  // On a short line substr gives fewer than 19 characters, and Shaped then refuses them by length.
  const std::string_view when = line.substr(call_end + 1, 19);
  if (!IsWpCall(call) || !Shaped(when, "99-99-9999 99:99:99")) return false;
  request.call = std::string(call);
  request.when = std::string(when);
  const size_t head = call_end + 1 + when.size();
  // A time such as 13:45:000 passes the shape check on its first 19 characters; the extra digit is
  // caught here.
  if (head < line.size() && line[head] != ' ') return false;
  request.head = head + 1 < line.size() ? std::string(line.substr(head + 1)) : std::string();
  return true;
}

}  // namespace

OptOutQueue ReadOptOutQueue(std::string_view text) {
  OptOutQueue queue;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    OptOutRequest request;
    if (ReadLine(line, request)) queue.requests.push_back(std::move(request));
    else ++queue.bad;
  }
  return queue;
}

}  // namespace kveldor::wp
