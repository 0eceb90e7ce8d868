/*
 * Makes the Country line for a call and places it in a reply section. The parsed country file is
 * kept in the run, so the first call of CountryLine pays for reading it and later ones share the
 * result, a failure included. A missing file gives an empty line, which AddAfterLastLine ignores,
 * so callers need no check of their own.
 */
#include "reply/country_line.h"

#include "country/region_zones.h"
#include "platform/error.h"

namespace kveldor {

namespace {

// The country file bytes, read through the platform; empty when missing or
// unreadable.
std::string ReadWhole(Run& run, const char* name) {
  constexpr uint64_t kLargest = 16 << 20;
  if (!run.Platform.files.Found(name)) return std::string();
  std::unique_ptr<RawFile> file = run.Platform.files.OpenRaw(name, false);
  const uint64_t length = file->Length();
  return length > kLargest ? std::string() : file->Read(static_cast<size_t>(length));
}

const CountryFile* Country(Run& run) {
  if (!run.CountryRead) {
    // Set before the attempt, so that a failed read is neither repeated nor reported again.
    run.CountryRead = true;
    try {
      auto file = std::make_unique<CountryFile>();
      if (file->Parse(ReadWhole(run, kCtyDatPath))) {
        file->AddDxccNumbers(ReadWhole(run, kCtyCsvPath));
        // Handed over only after both reads: an exception in either leaves run.Country null and
        // leads to the message below.
        run.Country = std::move(file);
      }
    } catch (const KveldorError&) {
    }
    if (!run.Country)
      run.Platform.console.PrintError(std::string("kveldor: the country file ") + kCtyDatPath +
                                      " cannot be read (is hamradio-files installed?): replies go out without "
                                      "Country lines");
  }
  return run.Country.get();
}

}  // namespace

std::string CountryLine(Run& run, const std::string& call, const std::string& callbook_state) {
  const CountryFile* file = Country(run);
  if (!file) return std::string();
  std::optional<CountryFacts> facts = file->Find(call);
  if (!facts) return "Country  = not known";
  // The zones found for the call stand unless the state tells better ones.
  if (!callbook_state.empty()) ApplyRegionZones(*file, callbook_state, *facts);
  return "Country  = " + CountryLineText(*facts);
}

void AddAfterLastLine(std::string& section, const std::string& line) {
  if (line.empty()) return;
  // Blank lines at the end of the section stay behind the new line.
  size_t end = section.size();
  while (end >= 4 && section.compare(end - 4, 4, "\r\n\r\n") == 0) end -= 2;
  // Text without a final CR LF is left alone, since the new line would run on from it.
  if (end < 2 || section.compare(end - 2, 2, "\r\n") != 0) return;
  section.insert(end, line + "\r\n");
}

}  // namespace kveldor
