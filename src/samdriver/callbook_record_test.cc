// The longest text each record field may hold is what the driver's record
// layout answers whole: stored up to its slot, refused one byte beyond, and
// answered in full with its 00h inside the slot.
#include "samdriver/callbook_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callbook/sam_layout.h"
#include "samdriver/sam_answer.h"

namespace kveldor {
namespace {

namespace layout = sam_layout;

// The pointer to member lets one loop fill and check a different field of the record for each
// case.
struct FieldCase {
  const char* name;
  std::string CallbookRecord::*field;
  size_t offset;  // where the field's text starts in the lookup reply
  size_t longest;
  bool dates_known;
};

TEST(CallbookRecordTest, EachTextFitsItsSlotInTheAnswer) {
  // The lengths are written out as numbers, not taken from the layout's length constants, so a
  // changed constant shows up as a failure.
  const std::vector<FieldCase> cases = {
      {"last name", &CallbookRecord::last_name, layout::kLastName.offset, 20, true},
      {"first name", &CallbookRecord::first_name, layout::kFirstName.offset, 11, true},
      {"street", &CallbookRecord::street, layout::kStreet.offset, 35, true},
      {"city", &CallbookRecord::city, layout::kCity.offset, 20, true},
      {"state", &CallbookRecord::state, layout::kState.offset, 2, true},
      {"ZIP code", &CallbookRecord::zip, layout::kZip.offset, 5, true},
      {"ZIP code", &CallbookRecord::zip, layout::kZip.offset, 6, false},
      {"class text", &CallbookRecord::class_text, layout::kClassText.offset, 63, true},
  };
  for (const FieldCase& c : cases) {
    // The ZIP code is tried twice, with 5 characters and with 6; the suffix tells the two apart in
    // a failure.
    SCOPED_TRACE(std::string(c.name) + (c.dates_known ? "" : " without dates"));
    CallbookRecord record;
    // RecordProblem looks at the call first, so without a storable one its message would hide the
    // field under test.
    record.call = "N0CALL";
    record.dates_known = c.dates_known;
    record.*c.field = std::string(c.longest, 'W');
    EXPECT_EQ(RecordProblem(record), "");

    // The reply starts as EEh bytes, so a 00h found behind the text was written by AnswerRecord
    // and not left from the start.
    std::vector<uint8_t> reply(256, 0xEE);
    AnswerRecord(ByteArea{reply.data(), reply.size()}, record);
    const std::string answered(reinterpret_cast<const char*>(reply.data()) + c.offset, c.longest);
    EXPECT_EQ(answered, record.*c.field);
    EXPECT_EQ(reply[c.offset + c.longest], 0) << "no 00h ends the text in its slot";

    // One byte more is refused: a last name of 20 passes above, 21 fails here.
    record.*c.field += 'W';
    EXPECT_EQ(RecordProblem(record),
              std::string(c.name) + " is longer than " + std::to_string(c.longest) + " characters");
  }
}

// Each length is tried at its limit and one beyond, so a limit moved either way fails.
TEST(CallbookRecordTest, CountiesAndEditionsAreHeldToTheirLengths) {
  EXPECT_EQ(EditionProblem(std::string(11, 'E')), "");
  EXPECT_EQ(EditionProblem(std::string(12, 'E')), "edition text is longer than 11 characters");
  EXPECT_EQ(CountyProblem("62701", std::string(40, 'C')), "");
  EXPECT_EQ(CountyProblem("62701", std::string(41, 'C')), "county is longer than 40 characters");
  EXPECT_EQ(CountyProblem("627012", "Sangamon"), "ZIP code is longer than 5 characters");
}

}  // namespace
}  // namespace kveldor
