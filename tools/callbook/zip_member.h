// One text member of a zip archive (ISED publishes its amateur list as
// amateur_delim.zip), read with Debian's libzip.
#pragma once

#include <cstddef>
#include <string>

namespace kveldor::callbook_tool {

// Whether the file begins as a zip archive does ("PK" 03h 04h, or the end
// record of an empty one).
bool LooksLikeZip(const std::string& path);

// The bytes of the member named `name` (letter case aside), else of the only
// member whose name ends in ".txt". Throws CallbookError when the archive
// does not open, holds no such member, or the member would unpack to more
// than limit bytes or fails its checksum.
std::string ReadZipMember(const std::string& path, const std::string& name, size_t limit);

}  // namespace kveldor::callbook_tool
