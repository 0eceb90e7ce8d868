#include "run/request_loop.h"

#include <gtest/gtest.h>

namespace kveldor {
namespace {

TEST(ScanSubjectTest, DigitBearingWordsLandInSlots) {
  struct Case {
    const char* subject;
    int digits;
    std::vector<std::string> slots;  // slots 1.. as far as listed
  } cases[] = {
      {"N0CALL", 1, {"N0CALL"}},
      {"WP PLEASE N0CALL", 1, {"N0CALL"}},
      {"N0CALL Q1BBS", 2, {"N0CALL", "Q1BBS"}},
      {"4X1AB", 2, {"4X1AB", ""}},
      {"HELLO", 0, {}},
      {"\tN0CALL", 1, {""}},              // a word starting with a control character is dropped
      {"\tN0CALL FOO", 1, {"FOO"}},       // ... and its digit mark stays on for the next word
      {"123456", 6, {"123456", "", ""}},  // empty slots stay empty
      {"A1 B2 C3 D4 E5 F6 G7 H8 I9 J0 K1", 11, {"A1", "B2", "C3", "D4", "E5", "F6", "G7", "H8", "I9"}},
  };
  for (const Case& c : cases) {
    RequestMessage r;
    for (auto& slot : r.SubjectCalls) slot = "stale";
    r.Subject = c.subject;
    ScanSubject(r);
    EXPECT_EQ(r.SubjectDigitCount, c.digits) << c.subject;
    EXPECT_EQ(r.Subject, std::string(c.subject) + " ");
    for (size_t i = 0; i < c.slots.size(); ++i)
      EXPECT_EQ(r.SubjectCalls[i + 1], c.slots[i]) << c.subject << " slot " << i + 1;
  }
}

TEST(ScanSubjectTest, EmptySubjectIsNotScanned) {
  RequestMessage r;
  ScanSubject(r);
  EXPECT_EQ(r.Subject, "");
  EXPECT_EQ(r.SubjectDigitCount, 0);
}

TEST(IsInformationRequestTest, SubjectBeginnings) {
  for (const char* yes : {"I ", "INFO ", "INFORMATION ", "I N0CALL "}) EXPECT_TRUE(IsInformationRequest(yes)) << yes;
  for (const char* no : {"IN0CALL ", "", "HI "}) EXPECT_FALSE(IsInformationRequest(no)) << no;
}

}  // namespace
}  // namespace kveldor
