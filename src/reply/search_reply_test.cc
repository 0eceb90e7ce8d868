/*
 * Checks ParseSearchLine alone, without a run or an index, through a table of lines, each with the
 * mode it is read in. Accepted lines are compared by field and by the value as it will be
 * searched, which may differ from the text written.
 */
#include "reply/search_reply.h"

#include <gtest/gtest.h>

namespace kveldor {
namespace {

TEST(SearchReplyTest, ReadsTheFormsTheModeAllows) {
  struct Case {
    const char* line;
    SearchMode mode;
    bool understood;
    SearchField field;
    const char* value;
  };
  // Lines are upper case, as the parser requires. "W?A?WX" passes because W, A, W and X make the
  // four characters needed besides wildcards. NAME and QTH appear in both modes to show that
  // calls-only refuses them.
  const Case cases[] = {
      {"CALL W1AB*", SearchMode::kOn, true, SearchField::kCall, "W1AB*"},
      {"CALL W1A*", SearchMode::kOn, false, SearchField::kCall, ""},  // three characters besides the wildcard
      {"  CALL   *W1AW  ", SearchMode::kCalls, true, SearchField::kCall, "*W1AW"},
      {"CALL W?A?WX", SearchMode::kOn, true, SearchField::kCall, "W?A?WX"},
      {"CALL W1AW", SearchMode::kOn, true, SearchField::kCall, "W1AW"},
      {"CALL W1A*W?", SearchMode::kOn, true, SearchField::kCall, "W1A*W?"},
      {"CALL W1A* W2", SearchMode::kOn, false, SearchField::kCall, ""},  // two words
      {"CALL W1A.*", SearchMode::kOn, false, SearchField::kCall, ""},    // a sign no call holds
      {"CALL", SearchMode::kOn, false, SearchField::kCall, ""},
      {"NAME SMITH", SearchMode::kOn, true, SearchField::kName, "SMITH"},
      {"NAME SMITH", SearchMode::kCalls, false, SearchField::kCall, ""},
      {"NAME JO ANN", SearchMode::kOn, false, SearchField::kCall, ""},
      {"ZIP 02134", SearchMode::kOn, true, SearchField::kZip, "02134"},
      {"HOME N9ZZZ.#IL.USA.NA", SearchMode::kOn, true, SearchField::kHome, "N9ZZZ"},
      {"HOME .USA", SearchMode::kOn, false, SearchField::kCall, ""},
      {"QTH ST. LOUIS, MO", SearchMode::kOn, true, SearchField::kQth, "ST LOUIS MO"},
      {"QTH ,;.", SearchMode::kOn, false, SearchField::kCall, ""},
      {"QTH BOSTON", SearchMode::kCalls, false, SearchField::kCall, ""},
      {"NAME SM\tITH", SearchMode::kOn, false, SearchField::kCall, ""},  // a control character
      {"FIND W1AW", SearchMode::kOn, false, SearchField::kCall, ""},
      {"W1AW", SearchMode::kOn, false, SearchField::kCall, ""},
  };
  for (const Case& c : cases) {
    SearchQuery query;
    ASSERT_EQ(ParseSearchLine(c.line, c.mode, query), c.understood) << c.line;
    // A refused line may leave query half filled, so its field and value are not compared; those
    // columns are mere fillers in such rows.
    if (!c.understood) continue;
    EXPECT_EQ(query.field, c.field) << c.line;
    EXPECT_EQ(query.value, c.value) << c.line;
  }
}

}  // namespace
}  // namespace kveldor
