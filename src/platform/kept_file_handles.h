// Append and raw handles on kept descriptors. A write through one marks the
// name's kept descriptors as written by this process, so the next open does
// not trust the change time it last saw.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/file_system.h"
#include "platform/kept_files.h"

namespace kveldor {

// name is what is kept for the file's name, null when the file is not kept;
// length_at_open is the file's length the open found.
std::unique_ptr<AppendFile> MakeKeptAppendFile(std::shared_ptr<KeptDescriptor> file, std::shared_ptr<KeptName> name,
                                               uint64_t length_at_open);
std::unique_ptr<RawFile> MakeKeptRawFile(std::shared_ptr<KeptDescriptor> file, std::shared_ptr<KeptName> name,
                                         uint64_t length_at_open);

}  // namespace kveldor
