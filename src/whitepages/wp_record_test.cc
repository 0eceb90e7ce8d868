#include "whitepages/wp_record.h"

#include <gtest/gtest.h>

namespace kveldor {
namespace {

WpRecord Apart(const std::string& record) {
  WpRecord fields;
  fields.Zip = "left over";  // every call starts from empty fields
  TakeRecordApart(record, fields);
  return fields;
}

TEST(WpRecordTest, TaggedFieldsWithLocationLast) {
  WpRecord r = Apart("C~W9AB Q~N9XX.IL.USA.NA O~960115 E~990101 N~Pat Z~60601 L~Chicago, IL\r ");
  EXPECT_EQ(r.Call, "W9AB");
  EXPECT_EQ(r.HomeBbs, "N9XX.IL.USA.NA");
  EXPECT_EQ(r.LastOn, "960115");
  EXPECT_EQ(r.Expires, "990101");
  EXPECT_EQ(r.Name, "Pat");
  EXPECT_EQ(r.Zip, "60601");
  EXPECT_EQ(r.Location, "Chicago, IL");
}

TEST(WpRecordTest, MissingTagsLeaveFieldsEmpty) {
  WpRecord r = Apart("C~W9AB Q~N9XX N~Pat L~Chicago, IL\r ");
  EXPECT_EQ(r.HomeBbs, "N9XX");
  EXPECT_EQ(r.Name, "Pat");
  EXPECT_EQ(r.Location, "Chicago, IL");
  EXPECT_EQ(r.Zip, "");
  EXPECT_EQ(r.LastOn, "");
  EXPECT_EQ(r.Expires, "");
}

TEST(WpRecordTest, CallAndHomeBbsKeepTheLineEndWhenLast) {
  EXPECT_EQ(Apart("C~W9AB\r ").Call, "W9AB\r");
  EXPECT_EQ(Apart("C~W9AB N~Pat Q~N9XX\r ").HomeBbs, "N9XX\r");
  // The other values lose it.
  WpRecord r = Apart("C~W9AB Q~N9XX N~Pat\r ");
  EXPECT_EQ(r.Name, "Pat");
  EXPECT_EQ(Apart("C~W9AB Z~60601\t\r ").Zip, "60601");
  EXPECT_EQ(Apart("C~W9AB O~960115\r ").LastOn, "960115");
  EXPECT_EQ(Apart("C~W9AB E~990101\x01\r ").Expires, "990101");
}

TEST(WpRecordTest, EmptyValuesOrderAndOtherTags) {
  WpRecord r = Apart("C~W9AB N~ Z~ X~junk L~ ");
  EXPECT_EQ(r.Name, "");
  EXPECT_EQ(r.Zip, "");
  EXPECT_EQ(r.Location, "");
  // Any order before the location; tags after "L~" are part of it.
  r = Apart("C~W9AB Z~60601 N~Pat Q~N9XX L~Chicago, IL O~961231 ");
  EXPECT_EQ(r.Zip, "60601");
  EXPECT_EQ(r.HomeBbs, "N9XX");
  EXPECT_EQ(r.Location, "Chicago, IL O~961231");
  EXPECT_EQ(r.LastOn, "961231");  // first occurrence of the tag, wherever it stands
  // A record with no space left after a value still ends at the record's end.
  EXPECT_EQ(Apart("C~W9AB N~Pat").Name, "Pat");
  EXPECT_EQ(Apart("C~").Call, "");
}

}  // namespace
}  // namespace kveldor
