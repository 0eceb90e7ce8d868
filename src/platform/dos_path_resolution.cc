/*
 * Turns a DOS-style name into a Linux path in two stages. The first is plain text work: slashes,
 * drive letter and base directory. The second reads directories, and is entered only when the path
 * from the first stage does not exist; it then walks the components from left to right, each
 * searched in the directory resolved so far.
 */
#include "platform/dos_path_resolution.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string_view>
#include <utility>

#include "platform/error.h"

namespace kveldor {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing and keeps its name.
  return lstat(path.c_str(), &st) == 0;
}

// The entry of dir that matches name ignoring case; the smallest such name when
// several do, so the choice never depends on the directory's order.
std::string MatchInDirectory(const std::string& dir, const std::string& name) {
  // An exact match wins outright, even when a smaller name differing only in case stands beside
  // it.
  if (Exists(dir + name)) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    // Names compare by byte value, so of "1c.wp" and "1C.WP" the second is chosen.
    if (SameIgnoringCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  closedir(d);
  return best.empty() ? name : best;
}

}  // namespace

std::string DirectDosPath(const std::string& base, const std::string& name, std::string* dos_path) {
  if (name.find('\0') != std::string::npos) throw KveldorError(err::kBadFileName);
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  // The drive goes but what follows is not made absolute: "C:WP\1C.WP" gives "WP/1C.WP", still
  // taken from base.
  if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    path.erase(0, 2);
  std::string direct = (!path.empty() && path[0] == '/') ? std::string("/") : base;
  if (!path.empty()) direct.append(path, path[0] == '/' ? 1 : 0, std::string::npos);
  if (dos_path) *dos_path = std::move(path);
  return direct;
}

std::string ResolveDosPath(const std::string& base, const std::string& name) {
  std::string path;
  std::string direct = DirectDosPath(base, name, &path);
  if (path.empty()) return direct;
  // Fast path: the name as written exists.
  if (Exists(direct)) return direct;
  std::string resolved = path[0] == '/' ? "/" : base;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) {
      if (part != "." && part != "..") part = MatchInDirectory(resolved, part);
      resolved += part;
      if (slash != std::string::npos) resolved += '/';
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return resolved;
}

}  // namespace kveldor
