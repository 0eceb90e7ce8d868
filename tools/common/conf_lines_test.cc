/*
 * Runs ConfValue over one small configuration text that mixes line ends, tabs, letter case and a
 * repeated key.
 */
#include "tools/common/conf_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace kveldor::tools {
namespace {

TEST(ConfLinesTest, ValuesOfKeyValueLines) {
  const std::string conf =
      "# FBB configuration\n"
      "#import = /commented/out\n"
      "callsign = Q1BBS.MN.USA.NA\r\n"
      "IMPORT\t=\t/var/lib/ax25/fbb/mail/mail.in  \r\n"
      "import = /second/one/is/not/read\n"
      "fwdheader = [$c] $$:$R\n";
  // The "#import" line is passed over, and IMPORT matches before the second import line is
  // reached.
  EXPECT_EQ(ConfValue(conf, "import"), "/var/lib/ax25/fbb/mail/mail.in");
  EXPECT_EQ(ConfValue(conf, "callsign"), "Q1BBS.MN.USA.NA");
  EXPECT_EQ(ConfValue(conf, "fwdheader"), "[$c] $$:$R");
  EXPECT_EQ(ConfValue(conf, "sdir"), "");
}

}  // namespace
}  // namespace kveldor::tools
