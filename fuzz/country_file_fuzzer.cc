// The country file: the fuzz bytes are cty.dat (the first half) and cty.csv
// (the rest). Whatever they hold, reading them and looking calls up ends,
// stays in bounds, and every answer is one line of text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "country/country_file.h"
#include "country/region_zones.h"
#include "tests/support/fuzz_support.h"

using namespace kveldor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CountryFile file;
  if (!file.Parse(std::string_view(bytes).substr(0, size / 2))) return 0;
  file.AddDxccNumbers(std::string_view(bytes).substr(size / 2));
  for (const char* call : {"W1AW", "VE3XYZ", "OE/DL1ABC", "DL1ABC/OE", "W1AW/4", "W1AW/KH6", "DL1ABC/P", "A/B/C", "/",
                           "//", "1", "Q0QQ/MM", "VER20230502"}) {
    std::optional<CountryFacts> facts = file.Find(call);
    if (!facts) continue;
    ApplyRegionZones(file, "QC", *facts);
    ApplyRegionZones(file, "CA", *facts);
    const std::string line = CountryLineText(*facts);
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos)
      fuzz::Fail("a Country line holds a line end: " + fuzz::Printable(line));
  }
  return 0;
}
