/*
 * Checks how a command tail becomes the request and import file names, without any file access.
 */
#include "run/startup.h"

#include <gtest/gtest.h>

#include "testing/memory_file_system.h"

namespace kveldor {
namespace {

TEST(RequestFileNamesTest, BaseNameFollowsTheSlashAndOneCharacter) {
  struct Case {
    const char* tail;
    const char* request;
    const char* reply;
  } cases[] = {
      {"", "TOLMA.IN", "TOLMA.OUT"},
      {"/XNAME", "NAME.IN", "NAME.OUT"},
      {"abc/xname", "NAME.IN", "NAME.OUT"},
      {"   /Bwp", "WP.IN", "WP.OUT"},
      {"/", ".IN", ".OUT"},
  };
  // "   /Bwp" is trimmed and upper-cased to "/BWP", then the slash and the B are skipped, leaving
  // WP.
  for (const Case& c : cases) {
    std::string request, reply;
    RequestFileNames(c.tail, request, reply);
    EXPECT_EQ(request, c.request) << c.tail;
    EXPECT_EQ(reply, c.reply) << c.tail;
  }
}

}  // namespace
}  // namespace kveldor
