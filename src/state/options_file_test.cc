/*
 * Runs the settings reader on in-memory files and checks both the resulting options and the exact
 * or partial error lines. The helpers build a file system and a console for each read, so no state
 * passes between cases. Repeated keys, refused values and failing file access are covered, each
 * with its effect on settings already made.
 */
#include "state/options_file.h"

#include <gtest/gtest.h>

#include "testing/faulty_file_system.h"
#include "testing/memory_file_system.h"
#include "testing/screen_console.h"

namespace kveldor {
namespace {

// What one read leaves behind: the options afterwards and the lines sent to standard error.
struct Read {
  Options options;
  std::vector<std::string> errors;
};

// The start value lets a test see which options the reader leaves untouched.
Read ReadWith(FileSystem& files, Options start = {}) {
  ScreenConsole console;
  Read read{start, {}};
  ReadOptionsFile(files, console, read.options);
  read.errors = console.errors();
  return read;
}

Read ReadText(const std::string& text) {
  MemoryFileSystem files;
  files.SetFile(kOptionsFileName, text);
  return ReadWith(files);
}

TEST(OptionsFileTest, KeysValuesAndComments) {
  // The second case mixes leading blanks, an upper-case value, a trailing comment and CR LF; the
  // third must skip a commented-out setting and an empty line before reaching the real one.
  const std::pair<std::string, bool> cases[] = {
      {"country = on\n", true},
      {"  country=ON   # the Country line\r\n", true},
      {"# country = on\n\ncountry = yes\n", true},
      {"country = on\ncountry = off\n", false},  // the last one counts
      {"", false},
  };
  for (const auto& [text, country] : cases) {
    const Read read = ReadText(text);
    EXPECT_EQ(read.options.Country, country) << text;
    EXPECT_TRUE(read.errors.empty()) << text;
  }
}

TEST(OptionsFileTest, OptOutIsOnOnlyWhenSaid) {
  const std::pair<std::string, bool> cases[] = {
      {"optout = on\n", true},
      {"optout = yes\nsearch = on\n", true},
      {"optout = on\noptout = off\n", false},
      {"country = on\n", false},
  };
  for (const auto& [text, optout] : cases) {
    const Read read = ReadText(text);
    EXPECT_EQ(read.options.OptOut, optout) << text;
    EXPECT_TRUE(read.errors.empty()) << text;
  }
  // A refused value leaves the flag at its default, false, and costs one message.
  const Read read = ReadText("optout = maybe\n");
  EXPECT_FALSE(read.options.OptOut);
  ASSERT_EQ(read.errors.size(), 1u);
  EXPECT_NE(read.errors[0].find("optout takes on or off"), std::string::npos) << read.errors[0];
}

TEST(OptionsFileTest, SearchIsOnForCallsOnlyOrOff) {
  const std::pair<std::string, SearchMode> cases[] = {
      {"search = on\n", SearchMode::kOn},
      {"search = Calls\n", SearchMode::kCalls},
      {"search = calls\nsearch = off\n", SearchMode::kOff},
      {"country = on\n", SearchMode::kOff},
  };
  for (const auto& [text, mode] : cases) {
    const Read read = ReadText(text);
    EXPECT_EQ(read.options.Search, mode) << text;
    EXPECT_TRUE(read.errors.empty()) << text;
  }
  const Read read = ReadText("search = on\nsearch = names\n");
  EXPECT_EQ(read.options.Search, SearchMode::kOn);
  EXPECT_EQ(read.errors, (std::vector<std::string>{
                             "kveldor: kveldor.conf line 2: search takes on, calls or off, not \"names\": ignored"}));
}

TEST(OptionsFileTest, WhatItCannotUseCostsOneLineEach) {
  const Read read = ReadText("colour = blue\ncountry = maybe\njust words\ncountry = on\n\x01key\x7f = 1\n");
  EXPECT_TRUE(read.options.Country);
  EXPECT_EQ(read.errors, (std::vector<std::string>{
                             "kveldor: kveldor.conf line 1: unknown key \"colour\": ignored",
                             "kveldor: kveldor.conf line 2: country takes on or off, not \"maybe\": ignored",
                             "kveldor: kveldor.conf line 3: no \"key = value\" in \"just words\": ignored",
                             "kveldor: kveldor.conf line 5: unknown key \"?key?\": ignored",
                         }));
}

TEST(OptionsFileTest, AbsentOrUnreadableChangesNothing) {
  MemoryFileSystem none;
  // Country is the first member of Options, so this starts with it on; a reader that reset the
  // options would turn it off.
  const Read absent = ReadWith(none, Options{true});
  EXPECT_TRUE(absent.options.Country);
  EXPECT_TRUE(absent.errors.empty());

  MemoryFileSystem inner;
  inner.SetFile(kOptionsFileName, "country = on\n");
  // The reader itself calls the file system twice, first Found and then OpenText, and both calls
  // sit inside its try block. A failure at either one must give the same single message, without a
  // line number, and leave Country off although the file says on.
  for (int fail_at = 1; fail_at <= 2; ++fail_at) {
    FaultyFileSystem faulty(inner);
    faulty.FailAt(fail_at, err::kDeviceIo);
    const Read read = ReadWith(faulty);
    EXPECT_FALSE(read.options.Country) << fail_at;
    ASSERT_EQ(read.errors.size(), 1u) << fail_at;
    EXPECT_EQ(read.errors[0], "kveldor: kveldor.conf: cannot be read (error 57): its settings are not used");
  }
}

}  // namespace
}  // namespace kveldor
