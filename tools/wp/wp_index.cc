#include "tools/wp/wp_index.h"

#include <algorithm>
#include <array>

#include "common/text.h"
#include "platform/error.h"
#include "platform/real_file_system.h"
#include "whitepages/search_index_format.h"
#include "whitepages/search_keys.h"
#include "whitepages/text_search.h"
#include "whitepages/wp_file_limit.h"
#include "whitepages/wp_file_name.h"
#include "whitepages/wp_record.h"

namespace kveldor::wp {
namespace {

namespace ix = search_index;
using tools::FileInfo;

struct IndexedRecord {
  std::string call;  // the key: upper-case, as a lookup asks for it
  std::string line;  // from its "C~" up to the line feed
  uint16_t file = 0;
};

// A call that can stand in the calls section: printable ASCII other than the
// wildcards, so that neither a key end nor a record number's bytes can be
// taken for part of it.
bool IndexableCall(const std::string& call) {
  if (call.empty()) return false;
  for (char ch : call) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c <= ' ' || c >= 0x7F || ch == '*' || ch == '?' || (c >= 'a' && c <= 'z')) return false;
  }
  return true;
}

// A key that can stand in an entry: not empty, no control bytes (the entries
// are filled with NUL bytes).
bool IndexableKey(const std::string& key) {
  return !key.empty() &&
         std::none_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; });
}

// The name part of the white-pages path: what follows its last separator
// ("WP\" has none, "WP\X" has X), without a drive.
std::string NamePart(const std::string& wp_path) {
  const size_t sep = wp_path.find_last_of("\\/");
  if (sep != std::string::npos) return wp_path.substr(sep + 1);
  if (wp_path.size() >= 2 && wp_path[1] == ':') return wp_path.substr(2);
  return wp_path;
}

// The records of one file that a lookup finds: a line that begins with "C~",
// whose call names this file and is the first place a lookup's search for it
// stops, and which ends in a line feed.
void TakeRecords(const WpStoreSettings& settings, const IndexSource& source, uint16_t number,
                 std::vector<IndexedRecord>& out, long& skipped) {
  const std::string_view text = source.text;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) break;  // a last line without line feed is found by no lookup
    if (text.compare(pos, 2, "C~") == 0) {
      std::string line(text.substr(pos, end - pos));
      WpRecord record;
      TakeRecordApart(line + ' ', record);
      const std::string call = TrimTrailingControls(record.Call);
      std::string own;
      if (IndexableCall(call) && FindInText(text, "C~" + call) == pos &&
          WpFileName(call, settings.wp_path, settings.file_mode, own) &&
          UpperCase(own.substr(settings.wp_path.size())) == UpperCase(source.rest)) {
        out.push_back({call, std::move(line), number});
      } else {
        ++skipped;
      }
    }
    pos = end + 1;
  }
}

void PutEntries(std::string& out, std::vector<std::pair<std::string, uint32_t>>& entries) {
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  for (const auto& [key, id] : entries) {
    out += key;
    ix::PutNumber(out, id, 4);
  }
}

}  // namespace

std::string IndexBytes(const WpStoreSettings& settings, const std::vector<IndexSource>& sources, int64_t built,
                       WpIndexReport& report) {
  std::array<std::string, ix::kSectionCount> sections;
  std::vector<IndexedRecord> records;
  const size_t file_count = std::min<size_t>(sources.size(), 0xFFFF);
  for (size_t f = 0; f < file_count; ++f) {
    const IndexSource& source = sources[f];
    std::string& files = sections[ix::kFiles];
    ix::PutNumber(files, source.size, 8);
    ix::PutNumber(files, static_cast<uint64_t>(source.modified_ns), 8);
    const std::string name = source.name.substr(0, 0xFFFF);
    ix::PutNumber(files, name.size(), 2);
    files += name;
    if (!source.readable) {
      report.notes.push_back(source.name + ": larger than " + std::to_string(kWpFileLimit) +
                             " bytes, which the server does not read; its records are not searched");
      continue;
    }
    long skipped = 0;
    TakeRecords(settings, source, static_cast<uint16_t>(f), records, skipped);
    if (skipped > 0)
      report.notes.push_back(source.name + ": " + std::to_string(skipped) + " record line" + (skipped == 1 ? "" : "s") +
                             " that no lookup finds left out");
  }
  if (sources.size() > file_count) report.notes.push_back("files beyond the 65,535th left out");
  std::sort(records.begin(), records.end(),
            [](const IndexedRecord& a, const IndexedRecord& b) { return a.call < b.call; });
  if (records.size() > ix::kLargestId) records.resize(ix::kLargestId);

  std::vector<std::pair<std::string, uint32_t>> names, places, zips, homes;
  for (uint32_t id = 0; id < records.size(); ++id) {
    const IndexedRecord& r = records[id];
    ix::PutNumber(sections[ix::kRecordAt], sections[ix::kRecords].size(), 4);
    ix::PutNumber(sections[ix::kRecordFile], r.file, 2);
    ix::PutNumber(sections[ix::kRecords], r.file, 2);
    ix::PutNumber(sections[ix::kRecords], r.line.size(), 2);
    sections[ix::kRecords] += r.line;
    sections[ix::kCalls] += r.call;
    sections[ix::kCalls] += ix::kKeyEnd;
    ix::PutId(sections[ix::kCalls], id);
    sections[ix::kCalls] += '\n';

    WpRecord record;
    TakeRecordApart(r.line + ' ', record);
    const SearchKeys keys = KeysOf(record);
    if (IndexableKey(keys.name)) names.emplace_back(ix::EntryKey(keys.name), id);
    if (IndexableKey(keys.zip)) zips.emplace_back(ix::EntryKey(keys.zip), id);
    if (IndexableKey(keys.home)) homes.emplace_back(ix::EntryKey(keys.home), id);
    for (const std::string& word : keys.places)
      if (IndexableKey(word)) places.emplace_back(ix::EntryKey(word), id);
  }
  PutEntries(sections[ix::kNames], names);
  PutEntries(sections[ix::kQth], places);
  PutEntries(sections[ix::kZips], zips);
  PutEntries(sections[ix::kHomes], homes);

  std::string out(ix::kIndexMagic);
  ix::PutNumber(out, static_cast<uint64_t>(built), 8);
  ix::PutNumber(out, file_count, 4);
  ix::PutNumber(out, records.size(), 4);
  uint64_t offset = ix::kHeaderSize;
  for (const std::string& section : sections) {
    ix::PutNumber(out, offset, 8);
    ix::PutNumber(out, section.size(), 8);
    offset += section.size();
  }
  for (const std::string& section : sections) out += section;
  report.files = static_cast<long>(file_count);
  report.records = static_cast<long>(records.size());
  return out;
}

bool WriteWpIndex(const WpStoreSettings& settings, tools::ToolFiles& io, int64_t built, WpIndexReport& report,
                  std::string& error) {
  RealFileSystem names(settings.base_directory);
  try {
    report.index_path = names.Resolve(settings.wp_path + ix::kIndexName);
  } catch (const KveldorError&) {
    error = "the white-pages path is no name the file system can hold";
    return false;
  }
  const std::string directory = tools::ParentDirectory(report.index_path);
  const std::string temporary = report.index_path + ".new";
  (void)io.Remove(temporary);  // left by a build that was killed; only the lock holder writes it

  std::vector<std::string> listed;
  if (const tools::FileStatus list = io.List(directory, listed); !list) {
    error = list.Describe("cannot list", directory);
    return false;
  }
  std::sort(listed.begin(), listed.end());
  const std::string part = UpperCase(NamePart(settings.wp_path));
  std::vector<IndexSource> sources;
  for (const std::string& name : listed) {
    const std::string upper = UpperCase(name);
    if (upper.size() <= part.size() + 3 || upper.compare(0, part.size(), part) != 0 ||
        upper.compare(upper.size() - 3, 3, ".WP") != 0)
      continue;
    IndexSource source;
    source.name = name;
    source.rest = name.substr(part.size());
    const std::string path = directory + "/" + name;
    // Only the file the server opens for this name: where two names differ
    // only in letter case, the one it finds.
    try {
      if (names.Resolve(settings.wp_path + UpperCase(source.rest)) != path) continue;
    } catch (const KveldorError&) {
      continue;
    }
    FileInfo before, after;
    if (const tools::FileStatus looked = io.Stat(path, before); !looked) {
      error = looked.Describe("cannot look at", path);
      return false;
    }
    if (!before.regular) continue;
    if (const tools::FileStatus read = io.Read(path, source.text, kWpFileLimit); !read) {
      if (read.kind() != tools::FileStatus::Kind::kTooBig) {
        error = read.Describe("cannot read", path);
        return false;
      }
      source.readable = false;
      source.text.clear();
    }
    if (const tools::FileStatus looked = io.Stat(path, after); !looked) {
      error = looked.Describe("cannot look at", path);
      return false;
    }
    // A file that changed while it was read is known by no stamp, so the
    // server checks what it finds in it against the file itself.
    const bool settled = after.size == before.size && after.modified_ns == before.modified_ns &&
                         (!source.readable || source.text.size() == static_cast<size_t>(after.size));
    source.size = static_cast<uint64_t>(after.size);
    source.modified_ns = settled ? after.modified_ns : 0;
    sources.push_back(std::move(source));
  }

  const std::string bytes = IndexBytes(settings, sources, built, report);
  if (const tools::FileStatus written = io.WriteReplacing(report.index_path, temporary, bytes); !written) {
    error = written.Describe("cannot write", report.index_path);
    return false;
  }
  if (const tools::FileStatus synced = io.SyncDirectory(directory); !synced) {
    error = synced.Describe("cannot flush", directory);
    return false;
  }
  return true;
}

bool BuildWpIndex(const WpStoreSettings& settings, tools::ToolFiles& io, int64_t built, WpIndexReport& report,
                  std::string& error) {
  RealFileSystem names(settings.base_directory);
  std::string directory;
  try {
    directory = tools::ParentDirectory(names.Resolve(settings.wp_path + ix::kIndexName));
  } catch (const KveldorError&) {
    error = "the white-pages path is no name the file system can hold";
    return false;
  }
  std::unique_ptr<tools::HeldLock> lock;
  if (const tools::FileStatus locked = io.Lock(directory, true, lock); !locked) {
    error = locked.Describe("cannot lock", directory);
    return false;
  }
  return WriteWpIndex(settings, io, built, report, error);
}

}  // namespace kveldor::wp
