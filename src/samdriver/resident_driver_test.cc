/*
 * Tests the resident driver from two sides: through the client functions that build requests and
 * reports, and through raw Call2F calls whose reply bytes are compared one by one. BuildCallbook
 * writes a small callbook with known contents, and the fixture wires a driver to a test platform
 * so that client and driver see the same environment. Since the driver settles its residence on
 * the first call, a test has to set SAMAPI_DB before its first request. The last tests vary reply
 * sizes and request bytes and check guard bytes around the reply for stray writes.
 */
#include "samdriver/resident_driver.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <utility>

#include "callbook/sam_access.h"
#include "callbook/sam_report.h"
#include "samdriver/callbook_store.h"
#include "tests/support/test_files.h"
#include "tests/support/test_platform.h"

namespace kveldor {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

CallbookRecord Record(std::string call, std::string licence_class, std::string last, std::string first,
                      std::string middle, std::string street, std::string city, std::string state, std::string zip,
                      int edit_mark) {
  CallbookRecord r;
  r.call = call;
  r.licence_class = licence_class;
  r.last_name = last;
  r.first_name = first;
  r.middle_initial = middle;
  r.street = street;
  r.city = city;
  r.state = state;
  r.zip = zip;
  r.birth_year = 50;
  // Days count from 1 within the year: 31 for January, 28 for February and 12 more give 71.
  r.birth_day = 71;  // March 12
  r.expiry_day = 60;
  r.expiry_year = 5;  // March 1, 2005
  r.first_day = 32;
  r.first_year = 85;  // February 1, 1985
  r.edit_mark = edit_mark;
  return r;
}

// A scratch directory of this test's own.
struct TempDir : test_files::ScratchDirectory {
  TempDir() : ScratchDirectory("samdriver") {}
};

// A small callbook: the requesters, a club, a call added at this BBS, a
// call with a newer one, and a call whose ZIP code has no county.
std::string BuildCallbook(const TempDir& dir, int capabilities = 0x0F) {
  std::string path = dir.File("callbook.db");
  // Create refuses a path that is taken, so a second BuildCallbook in the same directory throws
  // unless the first file has been removed.
  CallbookWriter::Create(path);
  CallbookWriter writer(path);
  writer.ReplaceRecords({
      Record("N0CALL", "T", "SMITH", "MARY", "J", "12 ELM ST", "SPRINGFIELD", "IL", "62701", 0),
      Record("KB9XYZ", "E", "DUBOIS", "JEAN-PAUL", "", "4 OAK AVE", "MADISON", "WI", "53703", 1),
      Record("W1AW", "C", "RADIO CLUB", "VALLEY", "", "225 MAIN ST", "NEWINGTON", "CT", "06111", 0),
      Record("K7NOT", "G", "NOTEWORTHY", "NED", "Q", "9 PINE RD", "BOISE", "ID", "83702", 3),
      Record("WA6ABC", "A", "BAKER", "ANNA", "", "77 SURF WAY", "SANTA CRUZ", "CA", "95060", 0),
      Record("K1ABC", "N", "NOBODY", "NORA", "", "1 FAR LANE", "NOWHERE", "ME", "04999", 0),
  });
  // Each of these calls rebuilds the file and keeps what the earlier ones stored, so the records
  // survive the later changes.
  writer.ReplaceCrossReference({{"WB6OLD", "WA6ABC"}});
  writer.ReplaceCounties(
      {{"62701", "Sangamon"}, {"53703", "Dane"}, {"06111", "Hartford"}, {"83702", "Ada"}, {"95060", "Santa Cruz"}});
  writer.SetEdition(" Test 2026 ");
  writer.SetCapabilities(capabilities);
  return path;
}

// A run whose interrupt is the resident driver.
class ResidentDriverTest : public ::testing::Test {
 protected:
  ResidentDriverTest()
      : driver(tp.environment),
        platform{tp.memory_files, tp.screen, tp.clock, tp.memory, tp.environment, driver},
        run(platform) {
    // The reports spell out month names, so the table is filled before a test asks for one.
    FillMonthTable(run.Constants);
  }
  void UseCallbook(int capabilities = 0x0F) { tp.environment.values["SAMAPI_DB"] = BuildCallbook(dir, capabilities); }

  // Begins a request from sender as the request reader does.
  void BeginRequest(const std::string& sender) {
    // The greeting starts out as the sender's call, which lets a test tell an untouched greeting
    // from one the callbook replaced or emptied.
    message.SenderCall = sender;
    message.GreetingName = sender;
    SamBeginRequest(CallbookClient(run), message);
    SamReadCapabilities(CallbookClient(run));
  }

  std::string Report(std::string call) {
    answer = SamReport(CallbookClient(run), call);
    return answer.Report;
  }

  // Members are built in the order declared, and the order matters: the driver takes the
  // environment from tp, the platform takes the driver, and the run takes the platform.
  TempDir dir;
  TestPlatform tp;
  ResidentSamDriver driver;
  Platform platform;
  kveldor::Run run;
  RequestMessage message;
  SamAnswer answer;  // the last Report's
};

TEST_F(ResidentDriverTest, AnswersNothingWithoutACallbook) {
  std::string missing = dir.File("missing.db");
  std::string text_file = dir.File("notes.txt");
  std::ofstream(text_file) << "not a database\n";
  std::string foreign = dir.File("foreign.db");
  {
    // This is a valid SQLite database with a table of its own, so the refusal cannot rest on the
    // file format and has to come from a look at the contents.
    sqlite3* db = nullptr;
    sqlite3_open(foreign.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // A file that is there but no callbook is named in one line; a name
  // without a file is a machine without the driver, which says nothing.
  const std::pair<std::optional<std::string>, bool> settings[] = {
      {std::nullopt, false}, {"", false}, {missing, false}, {text_file, true}, {foreign, true}, {dir.File(""), true}};
  for (const auto& [setting, complains] : settings) {
    // Each setting needs a new driver, because a driver keeps its first decision for good.
    TestPlatform other;
    if (setting) other.environment.values["SAMAPI_DB"] = *setting;
    std::ostringstream complaints;
    ResidentSamDriver absent(other.environment, complaints);

    Registers check;
    check.ax = 0x9900;
    check.bx = 7;
    absent.Call2F(check, ByteArea{}, ByteArea{});
    EXPECT_EQ(check.ax, 0x9900) << setting.value_or("absent");
    EXPECT_EQ(check.bx, 7);

    std::vector<uint8_t> request{0x03};
    // The area is filled with blanks so that even a lone status byte would show up in the
    // comparison below.
    std::vector<uint8_t> reply(100, ' ');
    Registers data;
    data.ax = 0x9901;
    absent.Call2F(data, ByteArea{request.data(), request.size()}, ByteArea{reply.data(), reply.size()});
    EXPECT_EQ(reply, std::vector<uint8_t>(100, ' '));
    EXPECT_EQ(request, std::vector<uint8_t>{0x03});
    const std::string said = complaints.str();
    if (complains) {
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix; the reason after the colon is left open.
      EXPECT_EQ(said.rfind("kveldor: the callbook " + *setting + " (SAMAPI_DB) does not open: ", 0), 0u) << said;
      // The driver has been called twice by now, so one line break also proves that the complaint
      // is not repeated.
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_EQ(said.back(), '\n');
    } else {
      EXPECT_EQ(said, "");
    }
  }
  EXPECT_FALSE(fs::exists(missing));  // read-only: nothing was created
}

TEST_F(ResidentDriverTest, ClientSeesNoDriverWithoutACallbook) {
  BeginRequest("N0CALL");
  EXPECT_FALSE(run.Sam.SamAvailable);
  EXPECT_EQ(message.GreetingName, "N0CALL");
  EXPECT_FALSE(run.Sam.SamXrefEnabled);
}

// A driver that finds no callbook on its first call stays absent, even when the variable is set
// afterwards.
TEST_F(ResidentDriverTest, DecidesResidenceOnTheFirstCall) {
  Registers check;
  check.ax = 0x9900;
  driver.Call2F(check, ByteArea{}, ByteArea{});
  EXPECT_EQ(check.ax, 0x9900);
  UseCallbook();  // too late for this run
  driver.Call2F(check, ByteArea{}, ByteArea{});
  EXPECT_EQ(check.ax, 0x9900);
}

TEST_F(ResidentDriverTest, InstallationCheckAnswersItsOwnIdOnly) {
  struct Case {
    std::optional<std::string> samapi;
    uint16_t sent, returned;
  };
  // Decimal 100 is 64h, so that driver answers 6400h and ignores 9900h. 300 does not fit in one
  // byte, and the driver is then expected under 99h. 9902h carries the right ID but a function
  // that is not offered, so it comes back unchanged.
  const Case cases[] = {
      {std::nullopt, 0x9900, 0x9901}, {"100", 0x6400, 0x6401}, {"100", 0x9900, 0x9900},
      {"&H99", 0x9900, 0x9901},       {"300", 0x9900, 0x9901}, {std::nullopt, 0x9902, 0x9902},
  };
  for (const Case& c : cases) {
    TestPlatform other;
    other.environment.values["SAMAPI_DB"] = BuildCallbook(dir);
    if (c.samapi) other.environment.values["SAMAPI"] = *c.samapi;
    ResidentSamDriver resident(other.environment);
    Registers r;
    r.ax = c.sent;
    // A marker value, to show that the check changes no register but AX.
    r.cx = 0x1234;
    resident.Call2F(r, ByteArea{}, ByteArea{});
    EXPECT_EQ(r.ax, c.returned) << c.samapi.value_or("absent") << " " << std::hex << c.sent;
    EXPECT_EQ(r.cx, 0x1234);
    // The next round builds its callbook under the same name, which Create would refuse while this
    // file exists.
    fs::remove(other.environment.values["SAMAPI_DB"]);
  }
}

TEST_F(ResidentDriverTest, ClientFindsTheDriverUnderAnotherId) {
  UseCallbook();
  // Client and driver share this environment, so both have to read 100 as 64h or the greeting
  // would not come from the callbook.
  tp.environment.values["SAMAPI"] = "100";
  BeginRequest("N0CALL");
  EXPECT_TRUE(run.Sam.SamAvailable);
  EXPECT_EQ(run.Sam.SamDriverId, 0x64);
  EXPECT_EQ(message.GreetingName, "Mary");
}

TEST_F(ResidentDriverTest, GreetingAndEdition) {
  UseCallbook();
  struct Case {
    std::string sender;
    std::string greeting;
  };
  // A sender who is not found gets an empty greeting instead of the call. K1AB is the beginning of
  // the stored K1ABC, so a prefix match would wrongly greet Nora.
  const Case cases[] = {
      {"n0call", "Mary"},
      {"KB9XYZ", "Jean-paul"},
      {"N9ZZZ", ""},  // not in the callbook
      {"K1AB", ""},   // the driver matches whole calls only
  };
  for (const Case& c : cases) {
    // Cleared in each round, so that text left from the previous sender cannot satisfy the edition
    // check.
    message.SamEditionText.clear();
    BeginRequest(c.sender);
    EXPECT_TRUE(run.Sam.SamAvailable);
    EXPECT_EQ(message.GreetingName, c.greeting) << c.sender;
    EXPECT_EQ(message.SamEditionText, " Test 2026 ");
  }
}

TEST_F(ResidentDriverTest, CapabilityByteComesFromTheCallbook) {
  // 05h is 0101 in binary: two of the four low bits are set, and two of the four features are
  // expected to be on.
  UseCallbook(0x05);
  BeginRequest("N0CALL");
  EXPECT_TRUE(run.Sam.SamBirthDateEnabled);
  EXPECT_FALSE(run.Sam.SamFirstLicensedEnabled);
  EXPECT_TRUE(run.Sam.SamExpiryEnabled);
  EXPECT_FALSE(run.Sam.SamXrefEnabled);
}

TEST_F(ResidentDriverTest, FullReportWithCounty) {
  UseCallbook();
  BeginRequest("N0CALL");
  // The lower-case call is found and shown in capitals. The two-digit years gain a century on the
  // way: 50 becomes 1950, 85 becomes 1985 and 5 becomes 2005.
  EXPECT_EQ(Report("n0call"),
            "Call     = N0CALL\r\n"
            "Name     = MARY J SMITH \r\n"
            "Address  = 12 ELM ST \r\n"
            "City     = SPRINGFIELD IL 62701 \r\n"
            "County   = Sangamon \r\n"
            "Class    = Technician\r\n"
            "Born     = March 12, 1950\r\n"
            "First on = February 1, 1985\r\n"
            "Expires  = March 1, 2005\r\n");
  EXPECT_EQ(answer.Fields[6], "Sangamon ");
  EXPECT_EQ(answer.Fields[7], " 0");
}

TEST_F(ResidentDriverTest, EditMarksAndClubs) {
  UseCallbook();
  BeginRequest("N0CALL");
  std::string edited = Report("KB9XYZ");
  EXPECT_NE(edited.find("Name     = JEAN-PAUL DUBOIS \r\n"), std::string::npos);
  // The expected ending is 74 characters long: 26 for the expiry line, 2 for the empty line and 46
  // for the notice with its line end.
  EXPECT_EQ(edited.substr(edited.size() - 74),
            "Expires  = March 1, 2005\r\n\r\nThis call's data has been edited at this BBS\r\n");

  // With edit mark 3 the report drops the county and the dates, although ZIP code 83702 has a
  // county and the record carries the same dates as the others.
  EXPECT_EQ(Report("K7NOT"),
            "Call     = K7NOT\r\n"
            "Name     = NED Q NOTEWORTHY \r\n"
            "Address  = 9 PINE RD \r\n"
            "City     = BOISE ID 83702 \r\n"
            "Class    = General\r\n"
            "\r\n"
            "This call was added to the database at this BBS\r\n");
  EXPECT_EQ(answer.Fields[1], "");

  std::string club = Report("W1AW");
  EXPECT_NE(club.find("Class    = Club\r\n"), std::string::npos);
  // The club's record has a birth date like the rest, but a report for class C must not print it.
  EXPECT_EQ(club.find("Born"), std::string::npos);
}

TEST_F(ResidentDriverTest, NewAndOldCalls) {
  UseCallbook();
  BeginRequest("N0CALL");
  // The lookups below depend on the cross-reference capability, so the test stops here if it is
  // off.
  ASSERT_TRUE(run.Sam.SamXrefEnabled);
  std::string new_call;
  SamFindNewCall(CallbookClient(run), "WB6OLD", new_call);
  EXPECT_EQ(new_call, "WA6ABC");
  EXPECT_TRUE(run.Sam.SamNewCallFound);
  std::string report = Report(new_call);
  // Both lines are 19 characters with their line ends, which gives the 38 compared here.
  EXPECT_EQ(report.substr(0, 38), "New Call = WA6ABC\r\nOld Call = WB6OLD\r\n");
  EXPECT_EQ(answer.Fields[5], "WB6OLD");

  // new_call still holds WA6ABC, so this also checks that a miss empties the result and resets the
  // flag.
  SamFindNewCall(CallbookClient(run), "N0CALL", new_call);
  EXPECT_EQ(new_call, "");
  EXPECT_FALSE(run.Sam.SamNewCallFound);
  // Starts non-empty to prove that a miss clears it.
  std::string old_call = "x";
  SamFindOldCall(CallbookClient(run), "WB6OLD", old_call);  // an old call has no older one
  EXPECT_EQ(old_call, "");
}

TEST_F(ResidentDriverTest, CountyLookups) {
  UseCallbook();
  BeginRequest("N0CALL");
  bool found = false;
  std::string county;
  // The trailing blank in the ZIP code does not prevent a match, while the four digits of 9506
  // below must not match 95060.
  SamFindCounty(CallbookClient(run), "95060 ", found, county);
  EXPECT_TRUE(found);
  EXPECT_EQ(county, "Santa Cruz ");
  SamFindCounty(CallbookClient(run), "9506", found, county);
  EXPECT_FALSE(found);
  EXPECT_EQ(county, "");

  // No county for the record's ZIP code: the dependent lines go.
  EXPECT_EQ(Report("K1ABC"),
            "Call     = K1ABC\r\n"
            "Name     = NORA NOBODY \r\n"
            "Address  = 1 FAR LANE \r\n"
            "City     = NOWHERE ME 04999 \r\n"
            "Class    = Novice\r\n");
  // The birth year did arrive from the driver; it is the report text that leaves the Born line
  // out.
  EXPECT_EQ(answer.Fields[1], "1950");
}

TEST_F(ResidentDriverTest, LookupReplyBytes) {
  UseCallbook();
  // The key starts at offset 6 in this request, after the code 04h, four zero bytes and 3Fh.
  std::vector<uint8_t> request{0x04, 0, 0, 0, 0, 0x3F, 'N', '0', 'C', 'A', 'L', 'L'};
  request.insert(request.end(), 500, ' ');
  request.push_back(0);
  std::vector<uint8_t> reply(600, ' ');
  Registers r;
  r.ax = 0x9901;
  driver.Call2F(r, ByteArea{request.data(), request.size()}, ByteArea{reply.data(), reply.size()});
  std::string bytes(reply.begin(), reply.end());
  // Offset 0 holds the status and the record starts at 40; the bytes between keep the caller's
  // blanks.
  EXPECT_EQ(bytes.substr(0, 40), "\0"s + std::string(39, ' '));
  EXPECT_EQ(bytes.substr(40, 9), "N0CALL\0T\0"s);
  EXPECT_EQ(bytes.substr(49, 21), "SMITH" + std::string(16, '\0'));
  // The first name fills 12 bytes with its padding, then come the initial and one zero byte in the
  // gap before the street.
  EXPECT_EQ(bytes.substr(70, 14), "MARY" + std::string(8, '\0') + "J\0"s);
  EXPECT_EQ(bytes.substr(84, 10), "12 ELM ST\0"s);
  EXPECT_EQ(bytes.substr(120, 12), "SPRINGFIELD\0"s);
  EXPECT_EQ(bytes.substr(141, 3), "IL\0"s);
  // Split into two literals because a \0 followed directly by 5 would be read as the octal escape
  // \05.
  EXPECT_EQ(bytes.substr(144, 9),
            "62701\0"
            "50\0"s);
  // Day numbers take two bytes with the low one first, so 71 is 47h 00h; years and the edit mark
  // take one byte each. The record ends at 162, and the remaining 438 of the 600 bytes stay blank.
  EXPECT_EQ(bytes.substr(153, 9), "\x47\0\x3C\0\x05\x20\0\x55\0"s);  // 71, 60, 5, 32, 85, mark 0
  EXPECT_EQ(bytes.substr(162), std::string(438, ' '));

  // An unknown call: a not-found status and nothing else.
  request[6] = 'X';
  std::fill(reply.begin(), reply.end(), ' ');
  // The registers can be used again as they are, since a data request leaves AX unchanged.
  driver.Call2F(r, ByteArea{request.data(), request.size()}, ByteArea{reply.data(), reply.size()});
  EXPECT_EQ(reply[0], 0x01);
  EXPECT_EQ(std::vector<uint8_t>(reply.begin() + 1, reply.end()), std::vector<uint8_t>(599, ' '));
}

TEST_F(ResidentDriverTest, StoredValuesThatDoNotFitAreClipped) {
  UseCallbook();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(tp.environment.values["SAMAPI_DB"].c_str(), &db), SQLITE_OK);
    // The row goes straight into the table, before the driver's first call opens the file, with
    // texts too long and numbers too large or too small for the reply.
    const char* sql =
        "INSERT INTO licence VALUES ('K9BIG', 'XYZ', 'AVERYLONGLASTNAMETHATGOESON', 'FIRSTNAMETOOLONG', 'MN', "
        "'STREET', 'CITY', 'STATE', '1234567', 1950, 99999, -40000, 300, 7, -1, 999, 'local', '', 1)";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  std::vector<uint8_t> request{0x04, 0, 0, 0, 0, 0x3F, 'K', '9', 'B', 'I', 'G', ' '};
  std::vector<uint8_t> reply(600, ' ');
  Registers r;
  r.ax = 0x9901;
  driver.Call2F(r, ByteArea{request.data(), request.size()}, ByteArea{reply.data(), reply.size()});
  std::string bytes(reply.begin(), reply.end());
  EXPECT_EQ(bytes.substr(47, 1), "X");
  // The slot has 21 bytes and the last is kept for the terminator, so 20 letters of the name
  // remain.
  EXPECT_EQ(bytes.substr(49, 21), "AVERYLONGLASTNAMETHA\0"s);
  EXPECT_EQ(bytes.substr(70, 14), "FIRSTNAMETO\0M\0"s);
  EXPECT_EQ(bytes.substr(141, 12),
            "ST\0"
            "12345\0"
            "50\0"s);
  // 99999 is held at 32767 (FFh 7Fh) and -40000 at -32768 (00h 80h). In the single bytes, 300 and
  // 999 become 255 and -1 becomes 0.
  EXPECT_EQ(bytes.substr(153, 9), "\xFF\x7F\x00\x80\xFF\x07\x00\x00\xFF"s);
}

// Every answer stays inside the reply area whatever its size: the bytes
// around a short area are left alone.
TEST_F(ResidentDriverTest, NeverWritesBeyondTheReplyArea) {
  UseCallbook();
  const std::string tail = "\0"s + std::string(50, ' ') + "\0"s;
  // The 18h request is split before 10 because \0 followed by those digits would form the octal
  // escape \010.
  const std::string requests[] = {
      "\x02",
      "\x03",
      "\x16",
      "\x04\0\0\0\0\x3F"s + "N0CALL" + std::string(500, ' ') + "\0"s,
      "\x15\0\0\0"s + "95060\0\0\0\0"s + tail,
      "\x17\0\0\0"s + "WB6OLD" + tail,
      "\x18\0\0\0"
      "10"s +
          "WA6ABC" + tail,
  };
  constexpr size_t kGuard = 64;
  for (const std::string& text : requests) {
    // Stepping through each size cuts the reply at every position inside the record, which ends at
    // 162, and goes on well past it.
    for (size_t size = 0; size <= 620; ++size) {
      // Guard bytes of AAh lie on both sides of the area, which itself is filled with blanks, so a
      // write that strays up to 64 bytes either way is noticed.
      std::vector<uint8_t> buffer(size + 2 * kGuard, 0xAA);
      std::fill(buffer.begin() + kGuard, buffer.begin() + kGuard + size, ' ');
      std::vector<uint8_t> request(text.begin(), text.end());
      Registers r;
      r.ax = 0x9901;
      driver.Call2F(r, ByteArea{request.data(), request.size()}, ByteArea{buffer.data() + kGuard, size});
      for (size_t i = 0; i < kGuard; ++i) {
        ASSERT_EQ(buffer[i], 0xAA) << int(text[0]) << " size " << size;
        ASSERT_EQ(buffer[kGuard + size + i], 0xAA) << int(text[0]) << " size " << size;
      }
    }
  }
  // A reply area without an address is never written, whatever its size.
  std::vector<uint8_t> request{0x03};
  Registers r;
  r.ax = 0x9901;
  // The driver treats this area as empty; taking the size of 100 at its word would write through a
  // null pointer.
  driver.Call2F(r, ByteArea{request.data(), request.size()}, ByteArea{nullptr, 100});
}

TEST_F(ResidentDriverTest, RandomRequestsStayInBounds) {
  UseCallbook();
  // The fixed seed repeats the same requests on each run, so a round number in a failure message
  // can be found again.
  std::mt19937 random(7);
  const uint8_t codes[] = {0x02, 0x03, 0x04, 0x15, 0x16, 0x17, 0x18, 0x42};
  const char* keys[] = {"N0CALL", "WB6OLD", "WA6ABC", "95060", "62701", "K1AB"};
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 0 to 39, which includes empty requests and ones cut off within the head or
    // the key.
    std::vector<uint8_t> request(random() % 40);
    for (uint8_t& b : request) b = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random());
    if (!request.empty()) request[0] = codes[random() % std::size(codes)];
    // Often a plausible head and key, so that the lookups are reached.
    if (request.size() > 12 && random() % 2) {
      std::fill(request.begin() + 1, request.begin() + 6, 0);
      if (request[0] == 0x04) request[5] = 0x3F;
      if (request[0] == 0x18) request[4] = '1', request[5] = '0';
      std::string key = keys[random() % std::size(keys)];
      std::copy(key.begin(), key.end(), request.begin() + (request[0] == 0x18 || request[0] == 0x04 ? 6 : 4));
    }
    size_t size = random() % 700;
    std::vector<uint8_t> buffer(size + 32, 0xAA);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[request.size() + 1]);
    std::copy(request.begin(), request.end(), exact.get());
    Registers r;
    r.ax = 0x9901;
    driver.Call2F(r, ByteArea{exact.get(), request.size()}, ByteArea{buffer.data(), size});
    // The bytes before size may hold any answer; just the 32 after it must be untouched.
    for (size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAA) << round;
  }
}

}  // namespace
}  // namespace kveldor
