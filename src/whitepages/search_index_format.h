// The layout of the search index, SEARCH.IDX beside the white-pages files.
// kveldor-wp writes it; the server only reads it, a few bytes at a time, so a
// search reads neither the whole index nor any white-pages file it knows.
//
// Every number is unsigned and little-endian. The file is:
//
//   header    kIndexMagic (8 bytes), the time it was built (8, seconds since
//             1970, UTC), the number of white-pages files (4) and of records
//             (4), then for each section of IndexSection its offset and size
//             (8 + 8)
//   kFiles    per white-pages file: its size (8), its change time in
//             nanoseconds (8; 0 for one that changed while it was read), the
//             length of its name (2) and the name as found in the directory
//   kRecords  per record: the number of its file (2), the length of its line
//             (2) and the record line from its "C~" on, without line end
//   kRecordAt per record: its offset in kRecords (4)
//   kRecordFile per record: the number of its file (2), so that a search
//             tells which file a match comes from without reading it
//   kCalls    per record, by call: the call upper-cased, kKeyEnd, the record
//             number in kIdBytes bytes (see PutId), then a line feed
//   kNames, kQth, kZips, kHomes
//             entries of kKeyWidth bytes of key (upper-cased, filled with NUL
//             bytes, cut when longer) and 4 of record number, sorted by key
//             bytes, then record number
//
// A record appears under every word of its location (kQth), under its name,
// zip code and the first part of its home BBS (up to the first ".").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kveldor::search_index {

inline constexpr const char* kIndexName = "SEARCH.IDX";
inline constexpr std::string_view kIndexMagic = "KVWPIX02";

enum IndexSection { kFiles, kRecords, kRecordAt, kRecordFile, kCalls, kNames, kQth, kZips, kHomes, kSectionCount };

inline constexpr size_t kHeaderFixed = 8 + 8 + 4 + 4;
inline constexpr size_t kHeaderSize = kHeaderFixed + 16 * kSectionCount;

inline constexpr size_t kKeyWidth = 16;
inline constexpr size_t kEntrySize = kKeyWidth + 4;

// A call line of kCalls: the call, kKeyEnd, the id's bytes, a line feed. The
// id's bytes are 0x80 and above and calls hold none, so a search for part of
// a call never lands in them.
inline constexpr char kKeyEnd = '\x1f';
inline constexpr size_t kIdBytes = 4;

inline void PutNumber(std::string& out, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline uint64_t GetNumber(std::string_view in, size_t at, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes && at + i < in.size(); ++i)
    value |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return value;
}

// A record number as kIdBytes bytes of 0x80 plus six bits each.
inline void PutId(std::string& out, uint32_t id) {
  for (size_t i = kIdBytes; i-- > 0;) out += static_cast<char>(0x80 | ((id >> (6 * i)) & 0x3F));
}
inline uint32_t GetId(std::string_view in, size_t at) {
  uint32_t id = 0;
  for (size_t i = 0; i < kIdBytes && at + i < in.size(); ++i)
    id = (id << 6) | (static_cast<unsigned char>(in[at + i]) & 0x3F);
  return id;
}
inline constexpr uint32_t kLargestId = (1u << (6 * kIdBytes)) - 1;

// A key as stored in an entry: kKeyWidth bytes.
inline std::string EntryKey(std::string_view key) {
  std::string out(key.substr(0, kKeyWidth));
  out.resize(kKeyWidth, '\0');
  return out;
}

}  // namespace kveldor::search_index
