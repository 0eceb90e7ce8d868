// Text files read through a kept descriptor: lines end at CR LF, LF or CR,
// and Ctrl-Z ends the text.
#pragma once

#include <sys/stat.h>

#include <memory>

#include "platform/file_system.h"
#include "platform/kept_files.h"

namespace kveldor {

// A reader of the file from its start; st is the file's stat at the open. A
// small file is read whole at once.
std::unique_ptr<TextReader> ReadKeptText(std::shared_ptr<KeptDescriptor> file, const struct stat& st);

}  // namespace kveldor
