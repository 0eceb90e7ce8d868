/*
 * Checks the callbook client against a scripted driver: which bytes and registers its requests
 * carry, and what the replies turn into. A test loads answers keyed by function code, calls the
 * client, then compares the recorded calls and the values handed back. Flags and texts are often
 * preset to something other than the expected result, so that a call which writes nothing is
 * noticed. Callbook state, environment and recorded calls last as long as the fixture, so loops
 * that count calls clear the record before each case.
 */
#include "callbook/sam_access.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/sam_test_driver.h"

namespace kveldor {
namespace {

using samtest::Bytes;
using samtest::DriverCall;
using samtest::Put;
using samtest::RecordReply;
using samtest::ScriptedSam;
using samtest::StatusAnswer;

// Joins byte runs so that an expected request can be written field by field, including fields of
// no length such as an empty ZIP key.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
std::vector<uint8_t> Repeat(size_t count, uint8_t value) { return std::vector<uint8_t>(count, value); }

class SamAccessTest : public ::testing::Test {
 protected:
  // Without SAMAPI the driver ID is 99h, which the AX values expected below rely on. The texts
  // start out non-empty so that a test can tell a text left alone from one that was cleared.
  SamAccessTest() : driver(tp) {
    tp.environment.values.erase("SAMAPI");
    message.SenderCall = "N0CALL";
    message.GreetingName = "N0CALL";
    message.SamEditionText = "before";
  }
  // Declaration order matters: run and driver are both built from tp, so tp has to be constructed
  // before them and destroyed after them.
  TestPlatform tp;
  kveldor::Run run{tp.platform};
  RequestMessage message;
  ScriptedSam driver;
};

// nullopt stands for an absent variable, a separate case from one set to an empty text.
struct IdCase {
  std::optional<std::string> samapi;
  uint8_t id;
};

TEST(SamDriverIdTest, ReadsDecimalOrHexAndFallsBackTo99h) {
  const IdCase cases[] = {
      {std::nullopt, 0x99}, {"", 0x99},      {"abc", 0x99},   {"0", 0x99},     {"-5", 0x99},   {"100", 0x64},
      {"153", 0x99},        {"&H99", 0x99},  {"&h64", 0x64},  {"&HFF", 0xFF},  {"255", 0xFF},  {"256", 0x99},
      {"&H100", 0x99},      {"99999", 0x99}, {"1", 0x01},     {"99.6", 0x64},  {"1.4", 0x01},  {"0.4", 0x99},
      {" 42", 0x2A},        {"255.4", 0xFF}, {"255.5", 0x99}, {"12abc", 0x0C}, {"&Hzz", 0x99},
  };
  for (const IdCase& c : cases) {
    MapEnvironment environment;
    if (c.samapi) environment.values["SAMAPI"] = *c.samapi;
    EXPECT_EQ(SamDriverIdFromEnvironment(environment), c.id) << (c.samapi ? "\"" + *c.samapi + "\"" : "absent");
  }
}

// Every call carries AH = the ID, AL = 00h for the check and 01h for data,
// and nothing in the other registers.
TEST_F(SamAccessTest, DriverIdGoesIntoAhOfEveryCall) {
  struct Case {
    std::optional<std::string> samapi;
    uint16_t check_ax, data_ax;
  };
  // Decimal 100 is 64h, hence 6400h and 6401h; 0 and -1 are unusable and give the same calls as an
  // absent variable.
  const Case cases[] = {{std::nullopt, 0x9900, 0x9901}, {"", 0x9900, 0x9901},    {"0", 0x9900, 0x9901},
                        {"-1", 0x9900, 0x9901},         {"100", 0x6400, 0x6401}, {"&H99", 0x9900, 0x9901},
                        {"153", 0x9900, 0x9901}};
  for (const Case& c : cases) {
    // The record grows from case to case; the count and the indexes below hold only when it starts
    // empty.
    driver.calls.clear();
    if (c.samapi) tp.environment.values["SAMAPI"] = *c.samapi;
    else tp.environment.values.erase("SAMAPI");
    SamBeginRequest(CallbookClient(run), message);
    SamReadCapabilities(CallbookClient(run));
    std::string new_call, old_call, county;
    bool found = false;
    SamFindNewCall(CallbookClient(run), "W1AW", new_call);
    SamFindOldCall(CallbookClient(run), "W1AW", old_call);
    SamFindCounty(CallbookClient(run), "62701", found, county);
    // check, 03h, 04h, 02h, 16h, 17h, 18h, 15h
    ASSERT_EQ(driver.calls.size(), 8u);
    // Index 0 is the installation check, the one call with AL = 00h; the seven after it are data
    // requests with AL = 01h.
    for (size_t i = 0; i < driver.calls.size(); ++i) {
      const Registers& r = driver.calls[i].registers;
      EXPECT_EQ(r.ax, i == 0 ? c.check_ax : c.data_ax) << i;
      // The OR is zero only if each of the nine registers is zero, so one comparison covers them
      // all.
      EXPECT_EQ(r.bx | r.cx | r.dx | r.bp | r.flags | r.si | r.di | r.ds | r.es, 0) << i;
    }
    // The check passes neither a request nor a reply area.
    EXPECT_TRUE(driver.calls[0].request_null);
    EXPECT_EQ(driver.calls[0].reply_size, 0u);
  }
}

TEST_F(SamAccessTest, InstallationCheckNeedsAl01hUnderNonZeroAh) {
  struct Case {
    uint16_t answer;
    bool present;
  };
  // AH has to be non-zero but need not repeat the ID: 0101h counts as present although the ID is
  // 99h. 0001h fails on AH, 9900h and 9902h fail on AL.
  const Case cases[] = {{0x9901, true}, {0x0101, true}, {0x9900, false}, {0x0001, false}, {0x9902, false}};
  for (const Case& c : cases) {
    driver.calls.clear();
    driver.install_answer = c.answer;
    // A present driver overwrites both texts, so they are restored before the next case looks for
    // unchanged ones.
    message.GreetingName = "N0CALL";
    message.SamEditionText = "before";
    // Preset to the wrong answer, so the check has to write the flag in both directions.
    run.Sam.SamAvailable = !c.present;
    SamBeginRequest(CallbookClient(run), message);
    EXPECT_EQ(run.Sam.SamAvailable, c.present) << std::hex << c.answer;
    if (c.present) {
      // FunctionCodes lists the check, which has no request bytes, as FFh.
      EXPECT_EQ(driver.FunctionCodes(), (std::vector<uint8_t>{0xFF, 0x03, 0x04}));
    } else {
      // Absent: nothing more is asked and both texts keep what they held.
      EXPECT_EQ(driver.calls.size(), 1u);
      EXPECT_EQ(message.GreetingName, "N0CALL");
      EXPECT_EQ(message.SamEditionText, "before");
    }
  }
}

TEST_F(SamAccessTest, BeginRequestAsksForEditionThenLooksUpTheSender) {
  driver.answers[0x03] = [](const std::vector<uint8_t>&, ByteArea reply) {
    // The length is given because the text begins with 00h. X at offset 2 and Y at offset 14 fence
    // the eleven edition bytes at 3 to 13, so a read that is off by one at either end shows up.
    Put(reply, 0, std::string_view("\0\1XSpring 1996Y", 15));
  };
  // Small letters and a trailing blank: the request has to carry the call in capitals and trimmed.
  message.SenderCall = "n0call ";
  SamBeginRequest(CallbookClient(run), message);

  const DriverCall* edition = driver.Find(0x03);
  ASSERT_NE(edition, nullptr);
  EXPECT_EQ(edition->request, Bytes("\x03"));
  EXPECT_EQ(edition->reply_on_entry, Repeat(100, ' '));
  EXPECT_EQ(message.SamEditionText, "Spring 1996");

  const DriverCall* lookup = driver.Find(0x04);
  ASSERT_NE(lookup, nullptr);
  // Six header bytes, the call, 500 blanks and a closing 00h, 513 bytes for this call.
  EXPECT_EQ(lookup->request,
            Concat({Bytes(std::string("\x04\0\0\0\0\x3F", 6)), Bytes("N0CALL"), Repeat(500, ' '), Repeat(1, 0)}));
  EXPECT_EQ(lookup->reply_on_entry, Repeat(600, ' '));
  // Not in the callbook: the greeting has no name.
  EXPECT_EQ(message.GreetingName, "");
}

// The greeting needs two things: the sender's call somewhere in the reply, compared without regard
// to case, and a first name ended by 00h. If either is missing the greeting becomes empty instead
// of keeping the call. Only the first letter stays a capital, so the part after a hyphen is
// lowered too.
TEST_F(SamAccessTest, GreetingIsTheFirstNameInNameCase) {
  struct Case {
    std::string sender;
    std::string record_call;
    std::string first_name_slot;  // the twelve bytes at offsets 70-81
    std::string greeting;
  };
  const Case cases[] = {
      {"N0CALL", "N0CALL", std::string("JEAN-PAUL\0  ", 12), "Jean-paul"},
      {"n0call", "n0call", std::string("mary\0       ", 12), "Mary"},
      {"K1AB", "K1ABC", std::string("BOB\0        ", 12), "Bob"},  // a longer call holds it: found
      {"N0CALL", "N0CALL", "ABCDEFGHIJKL", ""},                    // no 00h in the slot
      {"N0CALL", "N0CALL", std::string("\0MARY       ", 12), ""},  // empty slot
      {"N0CALL", "N0CALL", std::string("\0\0\0\0\0\0\0\0\0\0\0\0", 12), ""},
      {"N0CALL", "W1AW", std::string("HIRAM\0      ", 12), ""},  // sender not in the reply
      // Accented letters of UTF-8 names (ISED's list) in name case too.
      {"VA2HEL", "VA2HEL", std::string("H\xC3\x89L\xC3\x88NE\0   ", 12), "H\xC3\xA9l\xC3\xA8ne"},
      {"VE2ETI", "VE2ETI", std::string("\xC3\x89TIENNE\0   ", 12), "\xC3\x89tienne"},
  };
  for (const Case& c : cases) {
    RecordReply record;
    // Offsets count from the start of the reply, not of the record: the call lies at 40 and the
    // first name at 70.
    record.Text(40, c.record_call).Raw(70, c.first_name_slot);
    driver.answers[0x04] = samtest::LookupAnswer(record);
    message.SenderCall = c.sender;
    // Starts as the call itself, so an expected empty greeting proves that it was cleared.
    message.GreetingName = c.sender;
    SamBeginRequest(CallbookClient(run), message);
    EXPECT_EQ(message.GreetingName, c.greeting) << c.sender << " / " << c.record_call;
  }
}

TEST_F(SamAccessTest, CapabilitiesShareOneAreaAndAccumulate) {
  uint8_t capability = 0;
  driver.answers[0x02] = [](const std::vector<uint8_t>&, ByteArea reply) { Put(reply, 10, "Z"); };
  // Captured by reference, so the assignments to capability below change what the driver answers
  // next.
  driver.answers[0x16] = [&capability](const std::vector<uint8_t>&, ByteArea reply) { reply.data[4] = capability; };

  capability = 0x05;  // birth date, expiry
  SamReadCapabilities(CallbookClient(run));
  ASSERT_EQ(driver.calls.size(), 2u);
  EXPECT_EQ(driver.calls[0].request, Bytes("\x02"));
  EXPECT_EQ(driver.calls[1].request, Bytes("\x16"));
  EXPECT_EQ(driver.calls[0].reply_on_entry, Repeat(100, ' '));
  // Both requests get the same reply area. The Z that the first answer leaves at offset 10 is
  // still there when the second request goes out.
  EXPECT_EQ(driver.calls[1].reply_data, driver.calls[0].reply_data);
  EXPECT_EQ(driver.calls[1].reply_on_entry[10], 'Z');  // not refilled between the two
  EXPECT_TRUE(run.Sam.SamBirthDateEnabled);
  EXPECT_FALSE(run.Sam.SamFirstLicensedEnabled);
  EXPECT_TRUE(run.Sam.SamExpiryEnabled);
  EXPECT_FALSE(run.Sam.SamXrefEnabled);

  capability = 0xF0;  // the high bits mean nothing
  SamReadCapabilities(CallbookClient(run));
  EXPECT_FALSE(run.Sam.SamFirstLicensedEnabled);
  EXPECT_FALSE(run.Sam.SamXrefEnabled);

  // 0Ah sets bits 1 and 3, first licence and cross reference. Bits 0 and 2 are still set from the
  // 05h above, so all four flags hold from here on.
  capability = 0x0A;
  SamReadCapabilities(CallbookClient(run));
  capability = 0x00;  // a later zero clears nothing
  SamReadCapabilities(CallbookClient(run));
  EXPECT_TRUE(run.Sam.SamBirthDateEnabled);
  EXPECT_TRUE(run.Sam.SamFirstLicensedEnabled);
  EXPECT_TRUE(run.Sam.SamExpiryEnabled);
  EXPECT_TRUE(run.Sam.SamXrefEnabled);
}

TEST_F(SamAccessTest, CapabilitiesWithoutDriverSetNothing) {
  driver.install_answer = 0x9900;
  SamBeginRequest(CallbookClient(run), message);
  SamReadCapabilities(CallbookClient(run));
  // Both requests still go out; the untouched byte 20h sets no flag.
  EXPECT_EQ(driver.FunctionCodes(), (std::vector<uint8_t>{0xFF, 0x02, 0x16}));
  // The blank 20h is 0010 0000 in binary: its four low bits, the ones that carry flags, are zero.
  EXPECT_FALSE(run.Sam.SamBirthDateEnabled || run.Sam.SamFirstLicensedEnabled || run.Sam.SamExpiryEnabled ||
               run.Sam.SamXrefEnabled);
}

TEST_F(SamAccessTest, CrossReferenceRequestsCarryTheCallSlot) {
  struct Case {
    std::string call;
    std::vector<uint8_t> slot;
  };
  // The slots fit one rule: the call followed by four 00h bytes, cut to six. W1AW makes eight
  // bytes and loses two, K makes five and an empty call four, so the slot is not of fixed length.
  const Case cases[] = {
      {"KB9XYZ", Bytes("KB9XYZ")},
      {"KB9XYZQ", Bytes("KB9XYZ")},  // cut to six
      {"W1AW", Concat({Bytes("W1AW"), Repeat(2, 0)})},
      {"K", Concat({Bytes("K"), Repeat(4, 0)})},  // shorter than two: a five-byte slot
      {"", Repeat(4, 0)},
  };
  const std::vector<uint8_t> tail = Concat({Repeat(1, 0), Repeat(50, ' '), Repeat(1, 0)});
  for (const Case& c : cases) {
    driver.calls.clear();
    std::string result;
    SamFindNewCall(CallbookClient(run), c.call, result);
    // Only the requests matter here, so both calls may write to the same result.
    SamFindOldCall(CallbookClient(run), c.call, result);
    ASSERT_EQ(driver.calls.size(), 2u);
    EXPECT_EQ(driver.calls[0].request, Concat({Bytes(std::string("\x17\0\0\0", 4)), c.slot, tail})) << c.call;
    // The old-call request differs from the new-call one in its function code and in the two
    // characters 10 ahead of the slot.
    EXPECT_EQ(driver.calls[1].request, Concat({Bytes(std::string("\x18\0\0\0", 4)), Bytes("10"), c.slot, tail}))
        << c.call;
    for (const DriverCall& call : driver.calls) EXPECT_EQ(call.reply_on_entry, Repeat(100, ' '));
  }
}

TEST_F(SamAccessTest, NewCallIsReadFromOffsetsFourToNine) {
  struct Case {
    uint8_t status;
    std::string at4;  // bytes from offset 4
    std::string new_call;
    bool found;
  };
  // Only status 00h means found. 20h is what a blank-filled reply area holds if the driver writes
  // nothing, so silence counts as not found.
  const Case cases[] = {
      {0x00, "WA6ABCXX", "WA6ABC", true},                              // offsets 10 on are not part of it
      {0x00, " K1AB ", "K1AB", true},     {0x00, "      ", "", true},  // found, though nothing is named
      {0x01, "WA6ABC", "", false},        {0x20, "WA6ABC", "", false},
  };
  for (const Case& c : cases) {
    driver.answers[0x17] = StatusAnswer(c.status, 4, c.at4);
    run.Sam.SamNewCallFound = !c.found;
    // A failed lookup has to empty the text, not leave the previous call in it.
    std::string new_call = "previous";
    SamFindNewCall(CallbookClient(run), "WB6OLD", new_call);
    EXPECT_EQ(new_call, c.new_call) << c.at4;
    EXPECT_EQ(run.Sam.SamNewCallFound, c.found) << c.at4;
  }
}

TEST_F(SamAccessTest, OldCallIsReadFromOffsetsEightToThirteen) {
  struct Case {
    uint8_t status;
    std::string at4;
    std::string old_call;
  };
  // The text starts at offset 4, so its first four characters lie before the old call. In the
  // second case five blanks put K1AB at 9 to 12, inside the six bytes read, and the blanks around
  // it are trimmed.
  const Case cases[] = {
      {0x00, "1234WB6OLDXX", "WB6OLD"},
      {0x00, "     K1AB  ", "K1AB"},
      {0x00, "", ""},
      {0x01, "1234WB6OLD", ""},
  };
  for (const Case& c : cases) {
    driver.answers[0x18] = StatusAnswer(c.status, 4, c.at4);
    std::string old_call = "previous";
    SamFindOldCall(CallbookClient(run), "WA6ABC", old_call);
    EXPECT_EQ(old_call, c.old_call) << c.at4;
  }
}

TEST_F(SamAccessTest, CountyRequestCarriesFiveZipCharacters) {
  struct Case {
    std::string zip;
    std::vector<uint8_t> key;
  };
  // The key is cut to five characters but not padded, so a short ZIP code makes the whole request
  // shorter.
  const Case cases[] = {
      {"62701 ", Bytes("62701")},
      {"627011234", Bytes("62701")},
      {"123", Bytes("123")},  // fewer: the four 00h bytes follow directly
      {"", {}},
  };
  for (const Case& c : cases) {
    driver.calls.clear();
    bool found = false;
    std::string county;
    SamFindCounty(CallbookClient(run), c.zip, found, county);
    ASSERT_EQ(driver.calls.size(), 1u);
    EXPECT_EQ(driver.calls[0].request, Concat({Bytes(std::string("\x15\0\0\0", 4)), c.key, Repeat(4, 0), Repeat(1, 0),
                                               Repeat(50, ' '), Repeat(1, 0)}))
        << c.zip;
    // No installation check came first: the data request goes out all the same, under the default
    // ID.
    EXPECT_EQ(driver.calls[0].registers.ax, 0x9901);
    EXPECT_EQ(driver.calls[0].reply_on_entry, Repeat(100, ' '));
  }
}

// Trailing blanks go first, then the last byte left is replaced by a blank, whatever it is.
// Sangamon plus 00h gives Sangamon plus a blank; with two 00h bytes the first one stays in the
// text.
TEST_F(SamAccessTest, CountyTextEndsInABlankForItsTerminator) {
  struct Case {
    uint8_t status;
    std::string at4;
    bool found;
    std::string county;
  };
  // 96 bytes from offset 4 fill the 100-byte reply to its end. With no 00h there, the last K gives
  // way to the blank.
  const std::string full(96, 'K');
  const Case cases[] = {
      {0x00, std::string("Sangamon\0", 9), true, "Sangamon "},
      {0x00, std::string("Cook\0\0", 6), true, std::string("Cook\0 ", 6)},  // as the driver wrote it
      {0x00, "", true, ""},                                                 // nothing but blanks after offset 3
      {0x00, full, true, full.substr(0, 95) + " "},
      {0x01, std::string("Sangamon\0", 9), false, ""},
  };
  for (const Case& c : cases) {
    driver.answers[0x15] = StatusAnswer(c.status, 4, c.at4);
    bool found = !c.found;
    std::string county = "previous";
    SamFindCounty(CallbookClient(run), "62701", found, county);
    EXPECT_EQ(found, c.found) << c.at4;
    EXPECT_EQ(county, c.county) << c.at4;
  }
}

}  // namespace
}  // namespace kveldor
