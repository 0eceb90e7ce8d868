// ISED's amateur list: the fuzz bytes are the file. Every record made from
// it can be stored as it is (RecordProblem is empty) and holds valid UTF-8;
// the reading ends and stays in bounds whatever the lines hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "samdriver/callbook_store.h"
#include "tests/support/fuzz_support.h"
#include "tools/callbook/ised_list.h"
#include "tools/common/text_cut.h"

using namespace kveldor;
using namespace kveldor::callbook_tool;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  IsedList list("fuzz.txt", size % 2 == 0);
  ImportProblems problems;
  int64_t number = 0;
  try {
    for (size_t start = 0; start <= text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      CallbookRecord record;
      if (list.Read(std::string_view(text).substr(start, end - start), ++number, record, problems)) {
        const std::string problem = RecordProblem(record);
        if (!problem.empty()) fuzz::Fail("line " + std::to_string(number) + " made a bad record: " + problem);
        for (const std::string* part : {&record.first_name, &record.last_name, &record.street, &record.city})
          if (!tools::IsValidUtf8(*part)) fuzz::Fail("line " + std::to_string(number) + " made invalid UTF-8");
      }
      start = end + 1;
    }
  } catch (const CallbookError&) {
    // Line 1 is not the list's header.
  }
  return 0;
}
