/*
 * Runs white-pages lookups on an in-memory disk with a scripted callbook driver, and checks the
 * reply, the stored call, the forwarding lists and the files touched. Tests set up files and
 * settings, then go through one helper that calls WpLookup with the fixture's shared state. File
 * access passes through a layer that can fail a chosen operation and one that records names, which
 * lets a test prove that nothing was opened. The request lives as long as the test, so forwarding
 * lists grow from lookup to lookup unless cleared. A second fixture turns the callbook on.
 */
#include "whitepages/wp_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/error.h"
#include "testing/faulty_file_system.h"
#include "tests/support/test_platform.h"
#include "tests/support/wp_test_support.h"

namespace kveldor {
namespace {

const std::string kPatSection =
    "Wpage data\r\n"
    "==========\r\n"
    "Call     = W9AB\r\n"
    "Name     = Pat\r\n"
    "Home BBS = N9XX\r\n"
    "Zipcode  = \r\n"
    "Location = Chicago, IL\r\n"
    "Last on  = \r\n"
    "Expires  = \r\n";

// N9ZZZ has to match ForwardTo in the fixture's constructor, or the not-on-file tests fail.
std::string NotOnFile(const std::string& call) {
  return "No Wpage data on file for " + call + "\r\nThis request has been forwarded to N9ZZZ\r\n";
}

// text must not be longer than width: the subtraction is unsigned and would wrap to a huge count.
std::string Pad(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }

// A callbook entry as the scripted driver returns it in a lookup reply.
struct CallbookEntry {
  // WpLookupSamTest fills entries by position, so a field moved or put in between shifts the
  // values after it.
  std::string first, middle, last, street, city, state, zip, birth_year;
  char licence_class = ' ';
  uint8_t edit_mark = 0;
};

class WpLookupTest : public ::testing::Test {
 protected:
  WpLookupTest() {
    files.AddDirectory("C:\\WP");
    run.Settings.WpPath = "C:\\WP\\";
    run.Settings.WpFileMode = " ";
    run.Settings.ForwardTo = "N9ZZZ";
    run.Settings.ForwardLineTail = "TAIL";
    tp.interrupt.Set([this](Registers&, ByteArea request, ByteArea reply) { Driver(request, reply); });
  }

  // Works on the member call, because WpLookup changes it in place and tests read it afterwards.
  // report starts with a leftover text, so a lookup that fails to reset it can't pass for an empty
  // reply. requested keeps its value from one lookup to the next.
  std::string Lookup(const std::string& asked) {
    call = asked;
    report = "stale";
    WpLookup(run, context, call, requested, report);
    return report;
  }
  bool Forwarded() const { return !context.ForwardedCalls.empty() || !context.ForwardBody.empty(); }

  // Scripted callbook driver: answers lookups (04h) from book, refuses every
  // other request, and fails every call while driver_fails is set.
  void Driver(ByteArea request, ByteArea reply) {
    if (driver_fails) throw KveldorError(err::kDeviceIo);
    if (request.size == 0 || reply.size == 0) return;
    if (request.data[0] != 0x04) {
      reply.data[0] = 1;
      return;
    }
    std::string asked;
    for (size_t i = 6; i < request.size && request.data[i] != ' '; ++i) asked += static_cast<char>(request.data[i]);
    auto it = book.find(asked);
    // A call not in the book leaves the reply as it came in. 162 bytes are the least that hold the
    // last byte written below, at offset 161.
    if (it == book.end() || reply.size < 162) return;
    const CallbookEntry& e = it->second;
    auto put = [&](size_t at, const std::string& text) {
      // ASSERT_LE returns from this lambda alone: a text that does not fit fails the test and is
      // not copied, and Driver goes on with the next field.
      ASSERT_LE(at + text.size(), reply.size);
      std::memcpy(reply.data + at, text.data(), text.size());
    };
    put(40, asked.substr(0, 6));
    reply.data[47] = static_cast<uint8_t>(e.licence_class);
    // Texts are not cut to their fields, so each must fit, with its closing NUL, before the next
    // offset: the last name has 49 to 69, so 20 characters at most, and the zip 144 to 149, so
    // five.
    put(49, e.last + '\0');
    put(70, e.first + '\0');
    reply.data[82] = static_cast<uint8_t>(e.middle.empty() ? ' ' : e.middle[0]);
    put(84, e.street + '\0');
    put(120, e.city + '\0');
    put(141, e.state + '\0');
    put(144, e.zip + '\0');
    put(150, e.birth_year);
    std::memset(reply.data + 153, 0, 8);
    reply.data[161] = e.edit_mark;
  }

  // Members are built in declaration order, and these build on each other: the disk, the recorder
  // over it, the fault layer over that, then platform, run and request. Reordering them would hand
  // over an object not yet built.
  MemoryFileSystem files;
  RecordingFileSystem recorder{files};
  FaultyFileSystem faulty{recorder};
  TestPlatform tp{&faulty};
  // Written with its namespace because testing::Test has a member named Run, which would hide the
  // type here.
  kveldor::Run run{tp.platform};
  RequestContext context{run.Constants};
  std::string requested;  // the call asked for when the looked-up one is its newer call
  std::map<std::string, CallbookEntry> book;
  bool driver_fails = false;
  std::string call, report;
};

TEST_F(WpLookupTest, FoundCallGetsTheWhitePagesSection) {
  const std::string content = "C~W9XYZ Q~K9AA N~Al L~Peoria, IL\r\nC~W9AB Q~N9XX N~Pat L~Chicago, IL\r\n";
  files.SetFile("C:\\WP\\1B.WP", content);
  EXPECT_EQ(Lookup("W9AB"), kPatSection);
  EXPECT_EQ(call, "W9AB");
  EXPECT_FALSE(Forwarded());
  EXPECT_EQ(files.Content("C:\\WP\\1B.WP"), content);
  EXPECT_EQ(run.Values.LastFileOpened, "C:\\WP\\1B.WP");
  EXPECT_EQ(tp.screen.Row(24), std::string(32, ' ') + "W9AB");
}

// A lone line feed ends this record, so there is no carriage return to trim. The reply has its own
// field order: N~ stands fifth in the record, yet Name comes second.
TEST_F(WpLookupTest, AllFieldsWithLineFeedEnds) {
  files.SetFile("C:\\WP\\1W.WP", "C~W1AW Q~W1AW.CT.USA.NA O~960115 E~991231 N~Hank Z~06111 L~Newington, CT\n");
  EXPECT_EQ(Lookup("W1AW"),
            "Wpage data\r\n==========\r\nCall     = W1AW\r\nName     = Hank\r\nHome BBS = W1AW.CT.USA.NA\r\n"
            "Zipcode  = 06111\r\nLocation = Newington, CT\r\nLast on  = 960115\r\nExpires  = 991231\r\n");
}

TEST_F(WpLookupTest, FileModeSUsesGroupZero) {
  run.Settings.WpFileMode = "S";
  files.SetFile("C:\\WP\\0B.WP", "C~W9AB Q~N9XX N~Pat L~Chicago, IL\r\n");
  EXPECT_EQ(Lookup("W9AB"), kPatSection);
  EXPECT_EQ(recorder.names, std::vector<std::string>{"C:\\WP\\0B.WP"});
}

// C~W9AB is also the beginning of C~W9ABB, and the first hit in the file wins, even with the exact
// call on the next line. Callers must therefore use call as it comes back, not as they passed it.
TEST_F(WpLookupTest, PrefixMatchReportsTheStoredCall) {
  files.SetFile("C:\\WP\\1B.WP", "C~W9ABB Q~K9BBS N~Bob L~Rockford, IL\r\nC~W9AB Q~N9XX N~Pat L~Chicago, IL\r\n");
  std::string r = Lookup("W9AB");
  EXPECT_EQ(call, "W9ABB");
  EXPECT_NE(r.find("Call     = W9ABB\r\nName     = Bob\r\n"), std::string::npos) << r;
}

// TakeRecordApart does not trim the call. With no blank after it, the value runs up to the line
// feed and takes the carriage return along, so the reply line ends in two of them.
TEST_F(WpLookupTest, CallAtLineEndKeepsItsCarriageReturn) {
  files.SetFile("C:\\WP\\1B.WP", "C~W9AB\r\n");
  std::string r = Lookup("W9AB");
  EXPECT_EQ(call, "W9AB\r");
  EXPECT_NE(r.find("Call     = W9AB\r\r\n"), std::string::npos);
}

// A CR or LF inside a value would start a line of its own in the reply, where
// a BBS could read an end line and a message head: it is written as a blank.
TEST_F(WpLookupTest, LineEndsInsideAValueAreWrittenAsBlanks) {
  // The name ends at the next blank, so it is Pat, CR, /EX; the location takes the rest of the
  // line. Its final CR is trimmed, while the two inside it become blanks.
  files.SetFile("C:\\WP\\1B.WP", "C~W9AB Q~N9XX N~Pat\r/EX L~Madison\r/EX\rSP EVIL < X\r\n");
  const std::string r = Lookup("W9AB");
  EXPECT_NE(r.find("Name     = Pat /EX\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("Location = Madison /EX SP EVIL < X\r\n"), std::string::npos) << r;
  // Each hit must begin a CR LF pair, and the step of 2 goes past that pair; a lone CR or a lone
  // LF fails the comparison.
  for (size_t at = 0; (at = r.find_first_of("\r\n", at)) != std::string::npos; at += 2)
    ASSERT_EQ(r.compare(at, 2, "\r\n"), 0) << "a bare CR or LF at " << at << " in:\n" << r;
}

TEST_F(WpLookupTest, NotOnFileIsForwardedAndLeavesNoFile) {
  EXPECT_EQ(Lookup("K7NOT"), NotOnFile("K7NOT"));
  EXPECT_TRUE(tp.screen.errors().empty());  // not on file is no fault
  EXPECT_EQ(context.ForwardedCalls, " :K7NOT");
  EXPECT_EQ(context.ForwardBody, "K7NOT TAIL\r\n");
  EXPECT_FALSE(files.Has("C:\\WP\\6T.WP"));
  EXPECT_EQ(recorder.names, (std::vector<std::string>{"C:\\WP\\6T.WP"}));  // tried for reading, nothing made

  // A second call adds to the lists; an existing file without the call stays as it was.
  const std::string others = "C~N9ZZY Q~N9ZZZ N~Zed L~Joliet, IL\r\n";
  files.SetFile("C:\\WP\\9Z.WP", others);
  EXPECT_EQ(Lookup("KB9ZZZZ"), NotOnFile("KB9ZZZZ"));
  EXPECT_EQ(context.ForwardedCalls, " :K7NOT :KB9ZZZZ");
  EXPECT_EQ(context.ForwardBody, "K7NOT TAIL\r\nKB9ZZZZ TAIL\r\n");
  EXPECT_EQ(files.Content("C:\\WP\\9Z.WP"), others);
  EXPECT_EQ(tp.screen.Row(24), std::string(32, ' ') + "KB9ZZZ");  // first six characters only
}

TEST_F(WpLookupTest, FilesShorterThanFourBytesAreDeletedUnlessBeingWritten) {
  files.SetFile("C:\\WP\\1B.WP", "C~W");
  files.SetChangedJustNow("C:\\WP\\1B.WP");  // a copy in place, truncated and not yet written
  EXPECT_EQ(Lookup("W9AB"), NotOnFile("W9AB"));
  EXPECT_EQ(files.Content("C:\\WP\\1B.WP"), "C~W");
  EXPECT_EQ(context.ForwardedCalls, " :W9AB");

  files.SetFile("C:\\WP\\1B.WP", "C~W");
  context.ForwardedCalls.clear();
  EXPECT_EQ(Lookup("W9AB"), NotOnFile("W9AB"));
  EXPECT_FALSE(files.Has("C:\\WP\\1B.WP"));
  EXPECT_EQ(context.ForwardedCalls, " :W9AB");

  files.SetFile("C:\\WP\\1B.WP", "C~Q\n");  // four bytes: kept
  EXPECT_EQ(Lookup("W9AB"), NotOnFile("W9AB"));
  EXPECT_EQ(files.Content("C:\\WP\\1B.WP"), "C~Q\n");
}

TEST_F(WpLookupTest, FileOver32767BytesIsNotReadAndNotForwarded) {
  const std::string record = "C~W9AB Q~N9XX N~Pat L~Chicago, IL\r\n";
  // 35 bytes of record, 32731 of filler and one line feed make exactly 32767.
  std::string content = record + std::string(32767 - record.size() - 1, 'x') + "\n";
  ASSERT_EQ(content.size(), 32767u);
  files.SetFile("C:\\WP\\1B.WP", content);
  EXPECT_EQ(Lookup("W9AB"), kPatSection);  // the largest file that fits

  content.insert(0, "y");
  files.SetFile("C:\\WP\\1B.WP", content);
  // Set to 0 so that the check below shows the length is tested before anything is read: the file
  // now has 32768 bytes.
  recorder.raw_bytes_read = 0;
  EXPECT_EQ(Lookup("W9AB"), "");
  EXPECT_FALSE(Forwarded());
  EXPECT_EQ(recorder.raw_bytes_read, 0u);
  EXPECT_EQ(files.Content("C:\\WP\\1B.WP"), content);
  EXPECT_EQ(Lookup("K1AB"), "");  // the same for a call that is not in it
  EXPECT_FALSE(Forwarded());
  // The sysop is told on standard error, once for each lookup.
  EXPECT_EQ(tp.screen.errors(),
            (std::vector<std::string>{"kveldor: white pages \"C:\\WP\\1B.WP\" for W9AB: larger than 32767 bytes",
                                      "kveldor: white pages \"C:\\WP\\1B.WP\" for K1AB: larger than 32767 bytes"}));
}

// The file stops right after the record's last letter. That counts as a fault, not as a call not
// on file: the reply is empty, nothing is forwarded and the file stays.
TEST_F(WpLookupTest, RecordWithoutLineEndIsAQuietFailure) {
  files.SetFile("C:\\WP\\1B.WP", "C~W9XYZ N~Al L~Peoria, IL\r\nC~W9AB N~Pat L~Chicago, IL");
  EXPECT_EQ(Lookup("W9AB"), "");
  EXPECT_FALSE(Forwarded());
  EXPECT_TRUE(files.Has("C:\\WP\\1B.WP"));
  EXPECT_EQ(tp.screen.errors(),
            std::vector<std::string>{"kveldor: white pages \"C:\\WP\\1B.WP\" for W9AB: its record has no line end"});
}

// An absent file in an existing directory means not on file and is forwarded, as with K7NOT above;
// an absent directory is a fault. LastFileOpened names the file even though the open failed.
TEST_F(WpLookupTest, MissingDirectoryIsAQuietFailure) {
  run.Settings.WpPath = "C:\\NOWHERE\\";
  EXPECT_EQ(Lookup("W9AB"), "");
  EXPECT_FALSE(Forwarded());
  EXPECT_EQ(run.Values.LastFileOpened, "C:\\NOWHERE\\1B.WP");
  EXPECT_EQ(tp.screen.errors(),
            std::vector<std::string>{"kveldor: white pages \"C:\\NOWHERE\\1B.WP\" for W9AB: error 76"});
}

// Fails the first file operation of a lookup, then the second, and so on until a lookup ends
// before the chosen one. A file operation added to WpLookup is thus covered without a change here.
TEST_F(WpLookupTest, EveryFileFaultIsQuiet) {
  struct Case {
    const char* what;
    std::string content;
  };
  const Case cases[] = {{"record on file", "C~W9AB Q~N9XX N~Pat L~Chicago, IL\r\n"}, {"short file", "C~W"}};
  for (const Case& c : cases) {
    int tried = 0;
    for (int n = 1;; ++n) {
      // Written afresh in each round, because the lookup before may have deleted the short file.
      files.SetFile("C:\\WP\\1B.WP", c.content);
      context.ForwardedCalls.clear();
      context.ForwardBody.clear();
      // Operations are counted across lookups, not from 0 for each: with 7 done so far and n = 2,
      // the ninth fails.
      int target = faulty.operations() + n;
      faulty.FailAt(target, err::kDeviceIo);
      const size_t errors_before = tp.screen.errors().size();
      Lookup("W9AB");
      faulty.FailAt(0, ErrorNumber{});
      if (faulty.operations() < target) break;  // the lookup ended before operation n
      ++tried;
      EXPECT_EQ(report, "") << c.what << ", operation " << n;
      EXPECT_FALSE(Forwarded()) << c.what << ", operation " << n;
      ASSERT_EQ(tp.screen.errors().size(), errors_before + 1) << c.what << ", operation " << n;
      EXPECT_EQ(tp.screen.errors().back(), "kveldor: white pages \"C:\\WP\\1B.WP\" for W9AB: error 57")
          << c.what << ", operation " << n;
    }
    EXPECT_GE(tried, 3) << c.what;  // open, length, read (and the deletion)
  }
}

// No file name can be formed from these calls. Mode S has to refuse them as well, although it
// takes its group as 0 and not from the call.
TEST_F(WpLookupTest, CallsWithoutAGroupDigitTouchNothing) {
  for (const char* mode : {" ", "S"}) {
    run.Settings.WpFileMode = mode;
    for (const std::string asked : {"", "W9-B", "W9/B", "W9 B"}) {
      EXPECT_EQ(Lookup(asked), "") << "'" << asked << "'";
      EXPECT_FALSE(Forwarded());
    }
  }
  EXPECT_TRUE(recorder.names.empty());
}

TEST_F(WpLookupTest, RefusedNamesTouchNoFile) {
  // The strings with a NUL are given their length, since a plain literal would end at the NUL and
  // test W9A or W9 instead.
  const std::string refused[] = {
      "W9A/",
      "W9A\\",
      "..\\..\\ETC\\",
      "W9\\B",
      "W9[B",
      "W9A]",
      "W9A*",
      "W9A?",
      "W9A:",
      "COM1:",
      "W9A\"",
      "W9A<",
      "W9A>",
      "W9A|",
      "W9A+",
      "W9A,",
      "W9A;",
      "W9A=",
      "W9A\r",
      "W9A\n",
      std::string("W9A\0", 4),
      std::string("W9\0B", 4),
      "W9A\x1b",
      "W9A/ ",
  };
  for (const char* mode : {" ", "S"}) {
    run.Settings.WpFileMode = mode;
    for (const std::string& asked : refused) {
      EXPECT_EQ(Lookup(asked), "") << asked;
      EXPECT_FALSE(Forwarded()) << asked;
    }
  }
  EXPECT_TRUE(recorder.names.empty());
  EXPECT_EQ(run.Values.LastFileOpened, "");
}

// Tries all 65536 pairs of bytes after W9. A name opened may be the folder, one digit, at most one
// further character and .WP, nothing else.
TEST_F(WpLookupTest, OnlyWhitePagesNamesAreEverTouched) {
  const std::string refused = "/\\\"*+,:;<=>?[]|";
  size_t opened = 0;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      std::string asked = "W9";
      asked += static_cast<char>(a);
      asked += static_cast<char>(b);
      recorder.names.clear();
      Lookup(asked);
      context.ForwardedCalls.clear();
      context.ForwardBody.clear();
      opened += recorder.names.size();
      for (const std::string& name : recorder.names) {
        ASSERT_EQ(name.substr(0, 6), "C:\\WP\\") << a << " " << b;
        ASSERT_TRUE(name[6] >= '0' && name[6] <= '9') << a << " " << b;
        std::string rest = name.substr(7);
        ASSERT_TRUE(rest == ".WP" || (rest.size() == 4 && rest.substr(1) == ".WP")) << a << " " << b;
        if (rest.size() == 4) {
          // Compared as unsigned: where char is signed, bytes from 128 up would be negative and
          // fail the test for 32 and over.
          unsigned char c = static_cast<unsigned char>(rest[0]);
          ASSERT_TRUE(c >= 32 && refused.find(static_cast<char>(c)) == std::string::npos) << a << " " << b;
        }
      }
    }
  }
  EXPECT_GT(opened, 10000u);  // the names above were really tried (each absent file once, for reading)
}

// ForwardBody puts a call at the beginning of its line, so this one would start a line with /EX.
// Both lists stay empty, while the reply is the usual not-on-file text.
TEST_F(WpLookupTest, CallBeginningWithSlashIsAnsweredButNotForwarded) {
  EXPECT_EQ(Lookup("/EX1"), NotOnFile("/EX1"));
  EXPECT_FALSE(Forwarded());
}

// Two passes: the requested call R was replaced by the newer call C.
TEST_F(WpLookupTest, RequestedCallCases) {
  const std::string r_file = "C:\\WP\\5D.WP", c_file = "C:\\WP\\2W.WP";
  const std::string r_record = "C~W9OLD Q~N9XX O~950101 N~Pat Z~60601 L~Chicago, IL\r\n";
  const std::string c_record = "C~N9NEW Q~N9XX N~Pat L~Chicago, IL\r\n";
  const std::string r_section =
      "Wpage data\r\n==========\r\nCall     = W9OLD\r\nName     = Pat\r\nHome BBS = N9XX\r\n"
      "Zipcode  = 60601\r\nLocation = Chicago, IL\r\nLast on  = 950101\r\nExpires  = \r\n";
  const std::string c_section =
      "Wpage data\r\n==========\r\nCall     = N9NEW\r\nName     = Pat\r\nHome BBS = N9XX\r\n"
      "Zipcode  = \r\nLocation = Chicago, IL\r\nLast on  = \r\nExpires  = \r\n";
  const std::string replaced = "W9OLD has been updated and the following data is current\r\n";
  struct Case {
    const char* what;
    std::string requested, asked;
    bool r_on_file, c_on_file;
    std::string expected, forwarded;
  };
  // The newer call C decides most outcomes. With R alone on file, R's section is dropped and C is
  // forwarded; with neither, C is forwarded and R is not. If R gives no file name, the lookup ends
  // empty; if C gives none, the text of the first pass is the reply.
  const Case cases[] = {
      {"both on file", "W9OLD", "N9NEW", true, true,
       "W9OLD has been updated and this is the previous " + r_section + "\r\nThe current\r\n" + c_section, ""},
      {"only R on file", "W9OLD", "N9NEW", true, false, NotOnFile("N9NEW"), " :N9NEW"},
      {"only C on file", "W9OLD", "N9NEW", false, true, replaced + c_section, ""},
      {"neither on file", "W9OLD", "N9NEW", false, false, NotOnFile("N9NEW"), " :N9NEW"},
      {"R without a file name", "W9-D", "N9NEW", true, true, "", ""},
      {"C without a file name, R on file", "W9OLD", "N9-W", true, true, r_section, ""},
      {"C without a file name, R not on file", "W9OLD", "N9-W", false, true, replaced, ""},
  };
  for (const Case& c : cases) {
    // The disk keeps its files from one case to the next, so a file the case does not want has to
    // be removed.
    if (c.r_on_file) files.SetFile(r_file, r_record);
    else if (files.Has(r_file)) files.Remove(r_file);
    if (c.c_on_file) files.SetFile(c_file, c_record);
    else if (files.Has(c_file)) files.Remove(c_file);
    context.ForwardedCalls.clear();
    context.ForwardBody.clear();
    recorder.names.clear();
    requested = c.requested;
    EXPECT_EQ(Lookup(c.asked), c.expected) << c.what;
    EXPECT_EQ(context.ForwardedCalls, c.forwarded) << c.what;
    if (c.requested == "W9-D") {
      EXPECT_TRUE(recorder.names.empty()) << c.what;  // C is not looked up
    }
    if (c.asked == "N9NEW" && c.requested != "W9-D") {
      EXPECT_EQ(call, "N9NEW") << c.what;
    }
  }
}

class WpLookupSamTest : public WpLookupTest {
 protected:
  WpLookupSamTest() {
    run.Sam.SamAvailable = true;
    context.Message.SamEditionText = " Spring1996 ";
    book["W1AW"] = {"HANK", "R", "MILLER", "12 OAK ST", "NEWINGTON", "CT", "06111", "50", 'E', 0};
    book["K7NOT"] = {"JOHN", "Q", "DOE", "1 ELM ST", "BOISE", "ID", "83702", "60", 'T', 0};
    files.SetFile("C:\\WP\\1W.WP", "C~W1AW Q~W1AW.CT.USA.NA O~960115 N~Hank Z~06111 L~Newington, CT\r\n");
  }
  // The left column is 39 characters wide: a label of 11 and a value padded to 28, or a heading of
  // 10 and 29 blanks. The home BBS has no counterpart on the right, so its line is not padded. O~
  // is labelled Updated here, not Last on.
  const std::string w1aw_two_column =
      "Wpage data" + std::string(29, ' ') + "SAM CallSign data\r\n" + "==========" + std::string(29, ' ') +
      "=================\r\n" + "Call     = " + Pad("W1AW", 28) + "W1AW\r\n" + "Name     = " + Pad("Hank", 28) +
      "HANK R MILLER \r\n" + "Home BBS = W1AW.CT.USA.NA\r\n" + "Zipcode  = " + Pad("06111", 28) + "06111 \r\n" +
      "Location = " + Pad("Newington, CT", 28) + "12 OAK ST NEWINGTON CT \r\n" + "Updated  = " + Pad("960115", 28) +
      "\r\n" + "Expires  = " + std::string(28, ' ') + "\r\n" + std::string(39, ' ') + "Class    = Extra\r\n";
};

TEST_F(WpLookupSamTest, FoundInBothGetsTwoColumns) {
  EXPECT_EQ(Lookup("W1AW"), w1aw_two_column);
  EXPECT_FALSE(Forwarded());
}

TEST_F(WpLookupSamTest, FoundOnlyInWhitePagesGetsTheWhitePagesForm) {
  files.SetFile("C:\\WP\\1B.WP", "C~W9AB Q~N9XX N~Pat L~Chicago, IL\r\n");
  EXPECT_EQ(Lookup("W9AB"), kPatSection);
}

// Callbook data does not replace a white-pages record: the reply gains a block, but the call is
// still forwarded.
TEST_F(WpLookupSamTest, NotOnFileCarriesTheCallbookBlock) {
  EXPECT_EQ(Lookup("K7NOT"), NotOnFile("K7NOT") +
                                 "The following data was obtained from the Spring1996 SAM Callbook database\r\n"
                                 "SAM Callbook data\r\n"
                                 "=================\r\n"
                                 "Call     = K7NOT\r\n"
                                 "Name     = JOHN Q DOE \r\n"
                                 "Address  = 1 ELM ST \r\n"
                                 "City     = BOISE ID 83702 \r\n"
                                 "Class    = Technician\r\n"
                                 "\r\n");
  EXPECT_EQ(context.ForwardedCalls, " :K7NOT");
}

// W1AW is the replaced call here. Being in both sources, it ends the lookup in the first pass, and
// call comes back as W1AW, not as the newer call.
TEST_F(WpLookupSamTest, RequestedCallInBothEndsTheLookup) {
  requested = "W1AW";
  EXPECT_EQ(Lookup("N1NEW"), w1aw_two_column);
  EXPECT_EQ(recorder.names, std::vector<std::string>{"C:\\WP\\1W.WP"});  // the newer call is not looked up
  EXPECT_EQ(call, "W1AW");
}

// W1AW has a white-pages record, yet a driver error drops that part of the reply too. K7NOT is not
// forwarded, unlike when the driver answers.
TEST_F(WpLookupSamTest, CallbookFailureEndsTheLookupQuietly) {
  driver_fails = true;
  EXPECT_EQ(Lookup("W1AW"), "");
  EXPECT_EQ(Lookup("K7NOT"), "");
  EXPECT_FALSE(Forwarded());
  // In a second pass the first pass's text is what remains.
  requested = "W9OLD";
  EXPECT_EQ(Lookup("K7NOT"), "W9OLD has been updated and the following data is current\r\n");
  EXPECT_FALSE(Forwarded());
}

}  // namespace
}  // namespace kveldor
