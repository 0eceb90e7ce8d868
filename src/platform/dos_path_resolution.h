// The server's DOS-style names as Linux paths: backslashes separate
// directories, a drive letter ("C:") is dropped, and every component that does
// not exist as written is matched against the directory's entries ignoring
// ASCII case. Relative names are taken from a base directory, which ends in a
// slash.
#pragma once

#include <string>

namespace kveldor {

// The Linux path of a name as written, before any matching of letter case;
// dos_path, when given, receives the name with slashes and without drive.
// Throws 64 for a name the file system cannot hold (a NUL byte in it).
std::string DirectDosPath(const std::string& base, const std::string& name, std::string* dos_path = nullptr);

// The Linux path the name stands for: the name as written when that exists,
// else each component matched in its directory ignoring case (the smallest
// matching entry when several do); a component nothing matches stays as
// written, so a file still to be created gets the name as written. Throws 64
// as above.
std::string ResolveDosPath(const std::string& base, const std::string& name);

}  // namespace kveldor
