// Looking at a kept read-only file in place, through a shared mapping of it,
// with a fault on a page the file no longer has (SIGBUS) caught.
#pragma once

#include <cstddef>

#include "platform/file_system.h"
#include "platform/kept_files.h"

namespace kveldor {

// Calls look on the file's first count bytes through its mapping. True when
// that showed what a read would: the look finished without a fault and the
// file still holds all count bytes afterwards. False when there is no mapping
// (not a read-only descriptor, a file system whose mappings could differ from
// a read, SIGBUS not catchable) or the file was cut short under it: then the
// bytes are to be read as any other handle reads them.
bool LookInPlace(KeptDescriptor& file, size_t count, RawFile::Looker look, void* context);

}  // namespace kveldor
