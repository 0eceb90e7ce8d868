/*
 * Reads a search index file and answers lookups with record ids, which Record then turns into a
 * file number and a line. The constructor checks the header, the section bounds and the file table
 * before a lookup can run, and the later reads go through ReadIn, which keeps them inside their
 * section. The calls and the records' file numbers are loaded at first use and kept, while the
 * sorted key sections are searched on disk. Malformed data ends in the same KveldorError wherever
 * it is found.
 */
#include "whitepages/search_index.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "platform/error.h"

namespace kveldor {
namespace {

namespace ix = search_index;

constexpr ErrorNumber kBadIndex = err::kBadRecordNumber;
// Sections read whole (the file table, the calls, the records' files) are
// bounded, so a hostile index cannot make the server take much memory.
constexpr uint64_t kLargestFileTable = 4u << 20;
// Also bounds the table of the records' file numbers in FileOf.
constexpr uint64_t kLargestCalls = 8u << 20;
// The records one key can name, and the entries read at a time.
constexpr uint64_t kMostIds = 1u << 20;
// Ids for 10000 entries are read as 4096, 4096 and 1808.
constexpr uint64_t kEntriesAtOnce = 4096;

[[noreturn]] void Bad() { throw KveldorError(kBadIndex); }

}  // namespace

bool MatchesPattern(std::string_view call, std::string_view pattern) { return MatchesWildcards(call, pattern); }

SearchIndex::SearchIndex(std::unique_ptr<RawFile> file) : file_(std::move(file)) {
  length_ = file_->Length();
  if (length_ < ix::kHeaderSize) Bad();
  const std::string header = ReadAt(0, ix::kHeaderSize);
  if (header.compare(0, ix::kIndexMagic.size(), ix::kIndexMagic) != 0) Bad();
  built_ = static_cast<int64_t>(ix::GetNumber(header, 8, 8));
  const uint64_t file_count = ix::GetNumber(header, 16, 4);
  records_ = static_cast<uint32_t>(ix::GetNumber(header, 20, 4));
  // File numbers are stored in two bytes, so a larger count could not be addressed. built_ is
  // negative when the top bit of its eight bytes is set.
  if (file_count > 0xFFFF || records_ > ix::kLargestId || built_ < 0) Bad();
  for (int s = 0; s < ix::kSectionCount; ++s) {
    offset_[s] = ix::GetNumber(header, ix::kHeaderFixed + 16 * s, 8);
    size_[s] = ix::GetNumber(header, ix::kHeaderFixed + 16 * s + 8, 8);
    // The size is compared with what is left after the offset, because a sum could wrap: offset
    // 900 plus size 2^64 - 1 gives 899 and would pass. The offset is checked first so that the
    // subtraction cannot wrap either.
    if (offset_[s] < ix::kHeaderSize || offset_[s] > length_ || size_[s] > length_ - offset_[s]) Bad();
  }
  // One four-byte position and one two-byte file number per record. FileOf and Record depend on
  // this when they multiply an id.
  if (size_[ix::kRecordAt] != 4ull * records_ || size_[ix::kRecordFile] != 2ull * records_) Bad();
  for (auto s : {ix::kNames, ix::kQth, ix::kZips, ix::kHomes})
    if (size_[s] % ix::kEntrySize != 0) Bad();
  if (size_[ix::kFiles] > kLargestFileTable) Bad();

  const std::string table = ReadIn(ix::kFiles, 0, size_[ix::kFiles]);
  size_t at = 0;
  for (uint64_t f = 0; f < file_count; ++f) {
    // Each entry has 18 fixed bytes (size 8, time 8, name length 2) and then the name, so an
    // 8-character name moves at by 26. at never passes the table's end, which keeps the
    // subtraction from wrapping.
    if (table.size() - at < 18) Bad();
    IndexedFile known;
    known.size = ix::GetNumber(table, at, 8);
    known.modified_ns = static_cast<int64_t>(ix::GetNumber(table, at + 8, 8));
    const size_t name_size = static_cast<size_t>(ix::GetNumber(table, at + 16, 2));
    at += 18;
    if (table.size() - at < name_size) Bad();
    known.name = table.substr(at, name_size);
    at += name_size;
    files_.push_back(std::move(known));
  }
}

std::string SearchIndex::ReadAt(uint64_t offset, uint64_t size) {
  if (offset > length_ || size > length_ - offset) Bad();
  std::string bytes(static_cast<size_t>(size), '\0');
  // Every read sets the position itself, so reads may come in any order.
  file_->Seek(offset);
  if (size > 0) file_->ReadInto(bytes.data(), bytes.size());
  return bytes;
}

std::string SearchIndex::ReadIn(ix::IndexSection section, uint64_t offset, uint64_t size) {
  // Checked against the section as well as the file, so a wrong position cannot return bytes of a
  // neighbouring section.
  if (offset > size_[section] || size > size_[section] - offset) Bad();
  return ReadAt(offset_[section] + offset, size);
}

void SearchIndex::Record(uint32_t id, uint16_t& file, std::string& line) {
  if (id >= records_) Bad();
  // The id leads to a position, where four bytes give the file number and the line's length; the
  // line follows directly after them.
  const uint64_t at = ix::GetNumber(ReadIn(ix::kRecordAt, 4ull * id, 4), 0, 4);
  const std::string head = ReadIn(ix::kRecords, at, 4);
  file = static_cast<uint16_t>(ix::GetNumber(head, 0, 2));
  if (file >= files_.size()) Bad();
  line = ReadIn(ix::kRecords, at + 4, ix::GetNumber(head, 2, 2));
}

uint16_t SearchIndex::FileOf(uint32_t id) {
  if (id >= records_) Bad();
  // A flag rather than a test for empty text, so that an empty table is not read again. It is set
  // after the read, so a read that throws is tried again next time.
  if (!record_files_read_) {
    if (size_[ix::kRecordFile] > kLargestCalls) Bad();
    record_files_ = ReadIn(ix::kRecordFile, 0, size_[ix::kRecordFile]);
    record_files_read_ = true;
  }
  const auto file = static_cast<uint16_t>(ix::GetNumber(record_files_, 2ull * id, 2));
  if (file >= files_.size()) Bad();
  return file;
}

std::vector<uint32_t> SearchIndex::FindCalls(const std::string& pattern) {
  if (!calls_read_) {
    if (size_[ix::kCalls] > kLargestCalls) Bad();
    calls_ = ReadIn(ix::kCalls, 0, size_[ix::kCalls]);
    calls_read_ = true;
  }
  // The longest run of characters that every match holds is looked for;
  // each line it is found in is then matched against the whole pattern.
  std::string_view literal;
  // For "W*1AB?" the runs are "W" and "1AB", and "1AB" is kept. Of two equally long runs the first
  // stays.
  for (size_t i = 0; i < pattern.size();) {
    size_t end = pattern.find_first_of("*?", i);
    if (end == std::string::npos) end = pattern.size();
    if (end - i > literal.size()) literal = std::string_view(pattern).substr(i, end - i);
    i = end + 1;
  }
  std::vector<uint32_t> ids;
  // A pattern of wildcards alone has nothing to look for and finds no calls, rather than all of
  // them.
  if (literal.empty()) return ids;
  const std::string_view calls = calls_;
  size_t pos = 0;
  while (pos < calls.size()) {
    const size_t hit = calls.find(literal, pos);
    if (hit == std::string_view::npos) break;
    // At position 0 there is no line before, and hit - 1 would wrap.
    const size_t newline = hit == 0 ? std::string_view::npos : calls.rfind('\n', hit - 1);
    const size_t start = newline == std::string_view::npos ? 0 : newline + 1;
    const size_t key_end = calls.find(ix::kKeyEnd, start);
    const size_t line_end = calls.find('\n', hit);
    if (line_end == std::string_view::npos) break;
    // The hit must lie inside the key, as the id bytes behind it could hold the same characters.
    // The line must also have exactly kIdBytes between the key's end and the newline before an id
    // is taken from it.
    if (key_end != std::string_view::npos && key_end < line_end && hit + literal.size() <= key_end &&
        line_end - key_end == 1 + ix::kIdBytes && MatchesPattern(calls.substr(start, key_end - start), pattern))
      ids.push_back(ix::GetId(calls, key_end + 1));
    // Going on at the next line gives a call at most one id, even when the run occurs in it twice.
    pos = line_end + 1;
  }
  return ids;
}

// Needs the section's entries sorted by key in byte order. With keys A, B, B, C the key B gives
// first 1 and count 2; an absent key gives count 0. Each step reads just one key from the file.
KeyRange SearchIndex::FindKey(ix::IndexSection section, const std::string& key) {
  const std::string wanted = ix::EntryKey(key);
  const uint64_t n = size_[section] / ix::kEntrySize;
  auto key_at = [&](uint64_t i) { return ReadIn(section, i * ix::kEntrySize, ix::kKeyWidth); };
  uint64_t low = 0, high = n;
  while (low < high) {  // the first entry not before the key
    const uint64_t mid = low + (high - low) / 2;
    if (key_at(mid) < wanted) low = mid + 1;
    else high = mid;
  }
  const uint64_t first = low;
  // Only the upper end is reset: low already stands at the first match, so the second search
  // covers the rest.
  high = n;
  while (low < high) {  // the first entry after it
    const uint64_t mid = low + (high - low) / 2;
    if (key_at(mid) <= wanted) low = mid + 1;
    else high = mid;
  }
  return {first, low - first};
}

std::vector<uint32_t> SearchIndex::Ids(ix::IndexSection section, KeyRange range, uint64_t most) {
  // Cut to most before the limit is checked, so a very frequent key still works for a caller that
  // wants few ids.
  const uint64_t count = std::min(range.count, most);
  if (count > kMostIds) Bad();
  std::vector<uint32_t> ids;
  ids.reserve(static_cast<size_t>(count));
  // Read in pieces, so that the entries of a frequent word take little memory.
  for (uint64_t done = 0; done < count;) {
    const uint64_t piece = std::min<uint64_t>(count - done, kEntriesAtOnce);
    const std::string entries = ReadIn(section, (range.first + done) * ix::kEntrySize, piece * ix::kEntrySize);
    for (uint64_t i = 0; i < piece; ++i)
      ids.push_back(static_cast<uint32_t>(ix::GetNumber(entries, i * ix::kEntrySize + ix::kKeyWidth, 4)));
    done += piece;
  }
  return ids;
}

}  // namespace kveldor
