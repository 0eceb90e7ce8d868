/*
 * Runs three bulk imports along one path: check what stands at db, read the source, fill a
 * CallbookBulkLoader on the path given by a CallbookReplacement, then Finish the loader and Commit
 * the replacement. A throw before Commit leaves db untouched, so a source that yields nothing is
 * refused with a CallbookError before that point. The dump and the county table are read before
 * the new file is begun, while the Canadian list is written line by line. What an import does not
 * bring comes from the old callbook through CopyFrom, whose mask picks the parts.
 */
#include "tools/callbook/uls_import.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "samdriver/callbook_bulk_loader.h"
#include "samdriver/callbook_reader.h"
#include "samdriver/callbook_replacement.h"
#include "tools/callbook/county_table.h"
#include "tools/callbook/ised_list.h"
#include "tools/callbook/uls_dump.h"
#include "tools/callbook/zip_member.h"

namespace kveldor::callbook_tool {

namespace {

namespace fs = std::filesystem;

constexpr int64_t kProgressEvery = 4096;

// Whether db holds a callbook to carry parts over from; a file that is
// there but no callbook is never replaced.
bool OldCallbook(const std::string& db) {
  std::error_code error;
  // A missing file gives false with error clear. If the lookup itself fails, error is set and the
  // code goes on to Open, so a path that cannot be examined is not taken for a missing callbook.
  if (!fs::exists(db, error) && !error) return false;
  CallbookReader reader;
  if (!reader.Open(db))
    throw CallbookError(db + " is there but is not a callbook that opens (" + reader.failure() + "): it is left alone");
  return true;
}

void ReportProblems(const ImportProblems& problems, std::ostream& out) {
  for (const BadRow& row : problems.shown())
    out << "kveldor-callbook: " << row.file << ":" << row.line << ": " << row.reason << "\n";
  // Comparing a row with the last name stored gives one entry per file because the rows of a file
  // stand together in shown(). Interleaved files would repeat names and their totals.
  std::vector<std::string> files;
  for (const BadRow& row : problems.shown())
    if (files.empty() || files.back() != row.file) files.push_back(row.file);
  for (const std::string& name : files) {
    int64_t hidden = problems.CountIn(name) - ImportProblems::kShownPerFile;
    if (hidden > 0) out << "kveldor-callbook: " << name << ": " << Grouped(hidden) << " more bad rows not shown\n";
  }
  if (problems.count() > 0) out << "kveldor-callbook: " << Grouped(problems.count()) << " bad rows skipped\n";
}

// The steady clock has an arbitrary zero point, so only the difference of two calls means
// anything.
double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Tenths(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// The county table's reach over the records, for the summary: a record whose
// ZIP code has no county gets no County, Expires or Old Call line.
void ReportCountyReach(CallbookBulkLoader& loader, std::ostream& out) {
  // Both counts are of the new file with the carried-over parts already in it, so callers run this
  // after the last row is added and before loader.Finish().
  int64_t counties = loader.CountRows(CallbookBulkLoader::kCounties);
  int64_t records = loader.CountRows(CallbookBulkLoader::kRecords);
  if (records == 0) return;
  if (counties == 0) {
    out << "No ZIP-to-county table yet: replies show County, Expires and Old Call lines only for ZIP codes\n"
           "with a county; load one with import-counties.\n";
    return;
  }
  int64_t without = loader.RecordsWithoutCounty();
  if (without > 0)
    out << Grouped(without) << " records have a ZIP code without a county: their replies show no County,\n"
        << "Expires or Old Call line.\n";
}

}  // namespace

std::string UlsEditionText(int yyyymmdd) {
  std::string text = " ULS ";
  if (yyyymmdd > 0) {
    char date[16];
    // 20230214 / 100 % 100 is 2 and 20230214 / 10000 % 100 is 23, which prints 02/23. The padding
    // below brings dated and undated texts to the same fixed length.
    std::snprintf(date, sizeof date, "%02d/%02d", yyyymmdd / 100 % 100, yyyymmdd / 10000 % 100);
    text += date;
  }
  text.resize(kEditionTextLength, ' ');
  return text;
}

void ImportUls(const std::string& db, const std::string& dir, bool no_street, Progress& progress, std::ostream& out,
               std::ostream& problems_out) {
  double started = Seconds();
  // Checked before the dump is read, so a file that is no callbook is refused at once and not
  // after a long read.
  bool old = OldCallbook(db);
  ImportProblems problems;
  UlsJoin join;
  ReadUlsFiles(dir, join, progress, problems);
  ReportProblems(problems, problems_out);
  if (!join.HasRecords())
    throw CallbookError("no active licence in " + DumpFile(dir, "HD.dat") + ": " + db + " is left as it was");

  // file is declared before loader, so when an exception unwinds the function the loader is
  // destroyed first and the replacement after it.
  CallbookReplacement file(db);
  CallbookBulkLoader loader(file.path());
  // The Canadian records stay; the dump's replace every other one.
  if (old)
    loader.CopyFrom(db, CallbookBulkLoader::kCounties | CallbookBulkLoader::kRecords, {kSourceUls, kSourceLocal});
  // Records go to the new file as the join makes them, in call order.
  progress.Start("records", 0);
  uint64_t done = 0;
  int64_t held_elsewhere = 0;
  UlsCallbook dump = join.Finish([&](const CallbookRecord& given) {
    CallbookRecord record = given;
    if (no_street) record.street.clear();
    // Records copied from the old callbook got in first, so a Canadian record keeps its call and
    // the dump's record is counted and dropped. The count comes off the total printed at the end:
    // 7 records with 1 held elsewhere are reported as 6.
    if (!loader.AddRecordIfFree(record)) ++held_elsewhere;
    if (++done % kProgressEvery == 0) progress.Advance(done, done);
  });
  for (const auto& [old_call, new_call] : dump.xref) loader.AddCrossReference(old_call, new_call);
  progress.Finish(done, Grouped(static_cast<int64_t>(dump.xref.size())) + " cross-references");
  loader.SetEdition(UlsEditionText(dump.newest_grant));
  loader.SetCapabilities(kUlsCapabilities);
  std::string counties = Grouped(loader.CountRows(CallbookBulkLoader::kCounties));
  const UlsStats& s = dump.stats;
  out << Grouped(s.active_licences) << " active licences: " << Grouped(dump.record_count) << " records, "
      << Grouped(static_cast<int64_t>(dump.xref.size())) << " cross-references\n";
  if (s.without_entity > 0)
    out << Grouped(s.without_entity) << " active licences have no EN row (name and address): left out\n";
  if (s.replaced_by_newer > 0)
    out << Grouped(s.replaced_by_newer) << " active licences share their call with one granted later: left out\n";
  if (s.reissued_old_calls > 0)
    out << Grouped(s.reissued_old_calls) << " previous calls are held by an active licence now: not cross-referenced\n";
  if (s.shared_old_calls > 0)
    out << Grouped(s.shared_old_calls) << " previous calls named by more than one licence: the latest grant kept\n";
  if (held_elsewhere > 0) out << Grouped(held_elsewhere) << " calls are held by a Canadian record already: left out\n";
  ReportCountyReach(loader, out);
  // The load has to be finished before Commit renames the new file over db; the closing line waits
  // until both have succeeded.
  loader.Finish();
  file.Commit();
  out << db << ": " << Grouped(dump.record_count - held_elsewhere) << " records, " << counties << " counties; done in "
      << Tenths(Seconds() - started) << " s\n";
}

void ImportIsed(const std::string& db, const std::string& list, bool no_street, Progress& progress, std::ostream& out,
                std::ostream& problems_out) {
  // The real list unpacks to about 10 MB: a member that would be many times
  // that is no amateur list.
  constexpr size_t kMostUnpacked = size_t{512} << 20;
  double started = Seconds();
  bool old = OldCallbook(db);
  std::error_code error;
  if (!fs::is_regular_file(list, error)) throw CallbookError(list + ": not found");

  CallbookReplacement file(db);
  CallbookBulkLoader loader(file.path());
  int64_t kept = 0;
  if (old) {
    // Everything but the Canadian records stays as it was.
    loader.CopyFrom(db,
                    CallbookBulkLoader::kRecords | CallbookBulkLoader::kCrossReference | CallbookBulkLoader::kCounties |
                        CallbookBulkLoader::kEditionAndCapabilities,
                    {kSourceIsed});
    // Counted before the first Canadian line is read, so it covers the carried-over records alone.
    // It stays 0 for a new callbook, which keeps the sum loaded + kept right.
    kept = loader.CountRows(CallbookBulkLoader::kRecords);
  } else {
    loader.SetEdition(kIsedEdition);
    loader.SetCapabilities(kIsedCapabilities);
  }
  // Lines go to the new file as they are read.
  ImportProblems problems;
  IsedList reader(list, no_street);
  int64_t loaded = 0;
  auto read = [&](std::string_view line, int64_t number) {
    CallbookRecord record;
    if (!reader.Read(line, number, record, problems)) return;
    if (loader.AddRecordIfFree(record)) {
      ++loaded;
    } else {
      problems.Add(list, number, "the call sign is held by a US or local record already");
    }
  };
  // On an error file_size returns the largest value of its type, so 0 is passed on instead.
  const uint64_t size = fs::file_size(list, error);
  progress.Start("amateur list", error ? 0 : size);
  int64_t lines = 0;
  if (LooksLikeZip(list)) {
    const std::string text = ReadZipMember(list, "amateur_delim.txt", kMostUnpacked);
    // Starts anew with the unpacked size, since the positions given to Advance below are offsets
    // into the text and not into the zip file.
    progress.Start("amateur list", text.size());
    for (size_t start = 0; start < text.size();) {
      // For "a\r\nb" the first pass finds the line feed at 2 and drops the carriage return,
      // leaving a. The second finds none, takes end as 4 and leaves b; start becomes 5, which ends
      // the loop. A final line feed brings no extra empty line.
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      read(line, ++lines);
      if (lines % kProgressEvery == 0) progress.Advance(end, static_cast<uint64_t>(lines));
      start = end + 1;
    }
  } else {
    lines = ForEachLine(list, progress, read);
  }
  const int64_t bad = problems.CountIn(list);
  progress.Finish(static_cast<uint64_t>(lines), bad == 0 ? std::string() : Grouped(bad) + " bad");
  ReportProblems(problems, problems_out);
  // The new file is partly written by now; it does not replace db because Commit is not reached.
  if (loaded == 0) throw CallbookError("no call in " + list + ": " + db + " is left as it was");

  out << Grouped(loaded) << " Canadian records";
  if (old) out << ", " << Grouped(kept) << " other records kept";
  out << "\n";
  loader.Finish();
  file.Commit();
  out << db << ": " << Grouped(loaded + kept) << " records; done in " << Tenths(Seconds() - started) << " s\n";
}

void ImportCounties(const std::string& db, const std::string& table, Progress& progress, std::ostream& out,
                    std::ostream& problems_out) {
  double started = Seconds();
  bool old = OldCallbook(db);
  std::error_code error;
  if (!fs::is_regular_file(table, error)) throw CallbookError(table + ": not found");
  ImportProblems problems;
  auto counties = ReadCountyTable(table, progress, problems);
  ReportProblems(problems, problems_out);
  if (counties.empty()) throw CallbookError("no county in " + table + ": " + db + " is left as it was");

  CallbookReplacement file(db);
  CallbookBulkLoader loader(file.path());
  if (old) {
    progress.Start("records", 0);
    // No source list is given, so records of every country are copied. Counties are not in the
    // mask: the new table replaces the old one whole and is not merged with it.
    loader.CopyFrom(db, CallbookBulkLoader::kRecords | CallbookBulkLoader::kCrossReference |
                            CallbookBulkLoader::kEditionAndCapabilities);
    progress.Finish(static_cast<uint64_t>(loader.CountRows(CallbookBulkLoader::kRecords)), "kept");
  }
  for (const auto& [zip, county] : counties) loader.AddCounty(zip, county);
  out << Grouped(static_cast<int64_t>(counties.size())) << " counties\n";
  ReportCountyReach(loader, out);
  loader.Finish();
  file.Commit();
  out << db << ": " << Grouped(static_cast<int64_t>(counties.size())) << " counties; done in "
      << Tenths(Seconds() - started) << " s\n";
}

}  // namespace kveldor::callbook_tool
