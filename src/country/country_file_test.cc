#include "country/country_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "country/region_zones.h"

namespace kveldor {
namespace {

std::string Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The packaged country file, read once for all tests.
const CountryFile& Packaged() {
  static const CountryFile file = [] {
    CountryFile f;
    EXPECT_TRUE(f.Parse(Read(KVELDOR_CTY_DAT))) << KVELDOR_CTY_DAT << " (install hamradio-files)";
    f.AddDxccNumbers(Read(KVELDOR_CTY_CSV));
    return f;
  }();
  return file;
}

std::string Line(std::string_view call) {
  const std::optional<CountryFacts> facts = Packaged().Find(call);
  return facts ? CountryLineText(*facts) : "none";
}

TEST(CountryFileTest, PackagedFileCallsAndPortableForms) {
  ASSERT_GT(Packaged().entities(), 300u);
  EXPECT_EQ(Packaged().version(), "20230502");
  const std::pair<const char*, const char*> cases[] = {
      // Longest prefix; lower case is the same call.
      {"VE3XYZ", "Canada (DXCC 1), NA, CQ 4, ITU 4"},
      {"va2zzz", "Canada (DXCC 1), NA, CQ 5, ITU 4"},
      {"W1AW", "United States of America (DXCC 291), NA, CQ 5, ITU 8"},
      {"K6XYZ", "United States of America (DXCC 291), NA, CQ 3, ITU 6"},
      {"DL1ABC", "Fed. Rep. of Germany (DXCC 230), EU, CQ 14, ITU 28"},
      {"KH6ABC", "Hawaii (DXCC 110), OC, CQ 31, ITU 61"},
      {"JA1XYZ", "Japan (DXCC 339), AS, CQ 25, ITU 45"},
      // An exact call beats every prefix, with its overrides.
      {"VE2FK", "Canada (DXCC 1), NA, CQ 5, ITU 9"},
      {"4U1A", "Vienna Intl Ctr (DXCC 206), EU, CQ 15, ITU 28"},
      // Portable forms: the prefix side decides.
      {"OE/DL1ABC", "Austria (DXCC 206), EU, CQ 15, ITU 28"},
      {"DL1ABC/OE", "Austria (DXCC 206), EU, CQ 15, ITU 28"},
      {"W1AW/KH6", "Hawaii (DXCC 110), OC, CQ 31, ITU 61"},
      {"KH6/W1AW", "Hawaii (DXCC 110), OC, CQ 31, ITU 61"},
      {"VE2/G3ZAY/P", "Canada (DXCC 1), NA, CQ 5, ITU 4"},  // an exact entry
      {"F/DL1ABC/P", "France (DXCC 227), EU, CQ 14, ITU 27"},
      // Suffixes that say nothing of the place.
      {"DL1ABC/P", "Fed. Rep. of Germany (DXCC 230), EU, CQ 14, ITU 28"},
      {"DL1ABC/M", "Fed. Rep. of Germany (DXCC 230), EU, CQ 14, ITU 28"},
      {"DL1ABC/QRP", "Fed. Rep. of Germany (DXCC 230), EU, CQ 14, ITU 28"},
      {"W1AW/A", "United States of America (DXCC 291), NA, CQ 5, ITU 8"},
      // Another call area of the same country.
      {"W1AW/6", "United States of America (DXCC 291), NA, CQ 3, ITU 6"},
      {"W1AW/4", "United States of America (DXCC 291), NA, CQ 5, ITU 8"},
      {"VE3XYZ/2", "Canada (DXCC 1), NA, CQ 5, ITU 4"},
      // Maritime and aeronautical mobile are in no entity; nor is nonsense.
      {"DL1ABC/MM", "none"},
      {"W1AW/AM", "none"},
      {"", "none"},
      {"/", "none"},
      {"Q", "none"},
  };
  for (const auto& [call, line] : cases) EXPECT_EQ(Line(call), line) << call;
}

// A file of the same form: every override, a prefix listed twice, an
// unreadable header among good ones.
TEST(CountryFileTest, OverridesAndFirstPlace) {
  CountryFile file;
  EXPECT_FALSE(file.Parse(""));
  EXPECT_FALSE(file.Parse("no entity here"));
  ASSERT_TRUE(
      file.Parse("Alpha:  01:  02:  EU:  10.00:  -20.00:  -1.0:  AL:\n"
                 "    AL,ALX(7)[8]{AF}<1.5/2.5>~3.0~,=AL1XYZ/P(9),=VER20990101,BE;\n"
                 "Broken:  xx:  02:  EU:  0:  0:  0:  BR:\n"
                 "    BR;\n"
                 "Beta:  03:  04:  NA:  0:  0:  5.0:  *BE:\n"
                 "    BE,BEE,AL,BEX{A\nB};\n"
                 // A name holding a line end would put a line of its own into a reply.
                 "Two\nLines:  01:  02:  EU:  0:  0:  0:  TL:\n"
                 "    TL;\n"));
  file.AddDxccNumbers("AL,Alpha,42,EU,1,2,10,-20,-1,AL;\n*BE,Beta,43,NA,3,4,0,0,5,BE;\nbad line\n");
  EXPECT_EQ(file.version(), "20990101");
  EXPECT_EQ(file.entities(), 2u);
  const auto alx = file.Find("ALX1A");
  ASSERT_TRUE(alx);
  EXPECT_EQ(CountryLineText(*alx), "Alpha (DXCC 42), AF, CQ 7, ITU 8");
  EXPECT_EQ(alx->latitude, 1.5);
  EXPECT_EQ(alx->longitude, 2.5);
  EXPECT_EQ(alx->utc_offset, 3.0);
  EXPECT_EQ(CountryLineText(*file.Find("AL1XYZ/P")), "Alpha (DXCC 42), EU, CQ 9, ITU 2");
  EXPECT_EQ(CountryLineText(*file.Find("AL2A")), "Alpha (DXCC 42), EU, CQ 1, ITU 2");
  // BE is Alpha's where it first stands; BEE is Beta's, a one-list entity.
  EXPECT_EQ(file.Find("BE1A")->entity, "Alpha");
  const auto bee = file.Find("BEE1A");
  EXPECT_EQ(CountryLineText(*bee), "Beta (DXCC 43), NA, CQ 3, ITU 4");
  EXPECT_TRUE(bee->one_list_only);
  EXPECT_FALSE(file.Find("BR1A"));
  EXPECT_FALSE(file.Find("TL1A"));
  EXPECT_EQ(file.Find("BEX1A")->continent, "NA");
}

TEST(RegionZonesTest, StateOrProvinceOverTheprefix) {
  struct Case {
    const char* call;
    const char* region;
    const char* line;
  };
  const Case cases[] = {
      {"W1AW", "CA", "United States of America (DXCC 291), NA, CQ 3, ITU 6"},  // a vanity call in the west
      {"K6XYZ", "TN", "United States of America (DXCC 291), NA, CQ 4, ITU 8"},
      {"K6XYZ", "MT", "United States of America (DXCC 291), NA, CQ 4, ITU 6"},  // MT: the prefix's ITU zone
      {"K6XYZ", "XX", "United States of America (DXCC 291), NA, CQ 3, ITU 6"},  // no such state
      {"VE3XYZ", "QC", "Canada (DXCC 1), NA, CQ 5, ITU 4"},                     // moved to Quebec
      {"VE3XYZ", "BC", "Canada (DXCC 1), NA, CQ 3, ITU 2"},
      {"VE3XYZ", "NL", "Canada (DXCC 1), NA, CQ 4, ITU 4"},  // NL: left as it is
      {"VE3XYZ", "CA", "Canada (DXCC 1), NA, CQ 4, ITU 4"},  // a US state code
      {"DL1ABC", "CA", "Fed. Rep. of Germany (DXCC 230), EU, CQ 14, ITU 28"},
  };
  for (const Case& c : cases) {
    std::optional<CountryFacts> facts = Packaged().Find(c.call);
    ASSERT_TRUE(facts) << c.call;
    ApplyRegionZones(Packaged(), c.region, *facts);
    EXPECT_EQ(CountryLineText(*facts), c.line) << c.call << " in " << c.region;
  }
}

}  // namespace
}  // namespace kveldor
