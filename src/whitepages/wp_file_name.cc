#include "whitepages/wp_file_name.h"

#include <array>
#include <string_view>

#include "common/text.h"

namespace kveldor {
namespace {

struct GroupRange {
  unsigned char low, high;
  int digit;
};

// Character codes and the group each range selects; every other code selects none.
constexpr std::array<GroupRange, 10> kGroups{{
    {'0', '9', 0},
    {'A', 'B', 1},
    {'C', 'E', 2},
    {'F', 'H', 3},
    {'I', 'K', 4},
    {'L', 'N', 5},
    {'O', 'Q', 6},
    {'R', 'T', 7},
    {'U', 'W', 8},
    {88, 122, 9},  // X to Z, [ \ ] ^ _ `, a to z
}};

// Characters that must not end a call that names a file: they could turn the
// name into a path elsewhere, a wildcard or a device, or cut it short.
bool RefusedInName(unsigned char c) {
  constexpr std::string_view kRefused = "/\\\"*+,:;<=>?[]|";
  return c < 32 || kRefused.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

int GroupDigit(unsigned char c) {
  for (const GroupRange& range : kGroups)
    if (c >= range.low && c <= range.high) return range.digit;
  return -1;
}

bool WpFileName(const std::string& call, const std::string& wp_path, const std::string& file_mode, std::string& name) {
  std::string trimmed = TrimTrailingBlanks(call);
  if (trimmed.empty()) return false;
  unsigned char selector = static_cast<unsigned char>(trimmed.size() >= 2 ? trimmed[trimmed.size() - 2] : trimmed[0]);
  int digit = GroupDigit(selector);
  if (digit < 0) return false;
  unsigned char last = static_cast<unsigned char>(call.back());
  if (RefusedInName(selector) || RefusedInName(static_cast<unsigned char>(trimmed.back())) || RefusedInName(last))
    return false;
  if (file_mode == "S") digit = 0;
  name = wp_path;
  name += static_cast<char>('0' + digit);
  if (last != ' ') name += static_cast<char>(last);
  name += ".WP";
  return true;
}

}  // namespace kveldor
