// The callbook file behind the resident driver: an SQLite file holding the
// licence records, the old/new call cross-reference, the ZIP-to-county
// table, the edition text and the capability byte. CallbookReader is what
// the driver uses (read-only); CallbookWriter is what the callbook tool and
// the tests use to change one, CallbookBulkLoader what the imports use to
// fill one.
#pragma once

#include "samdriver/callbook_bulk_loader.h"
#include "samdriver/callbook_reader.h"
#include "samdriver/callbook_record.h"
#include "samdriver/callbook_writer.h"
