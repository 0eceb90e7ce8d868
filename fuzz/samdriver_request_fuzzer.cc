// The resident callbook driver's request parsing, and the whole driver call
// behind it, over request areas of fuzz bytes and reply areas of every size.
//
// Input: two bytes choose the reply area's size (0 to 600) and whether its
// address is missing; the rest is the request area, held in a block of
// exactly its size so that any read or write past an area is caught.
//
// Properties: the parsed key is upper case, trimmed and within its field's
// length; the driver never writes outside the reply area.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "samdriver/callbook_store.h"
#include "samdriver/resident_driver.h"
#include "samdriver/sam_request.h"
#include "tests/support/fuzz_support.h"
#include "tests/support/test_platform.h"

using namespace kveldor;

namespace {

CallbookRecord Record(const char* call, const char* last, const char* first, const char* zip) {
  CallbookRecord r;
  r.call = call;
  r.licence_class = "T";
  r.last_name = last;
  r.first_name = first;
  r.street = "1 MAIN ST";
  r.city = "SPRINGFIELD";
  r.state = "IL";
  r.zip = zip;
  r.birth_year = 50;
  r.birth_day = 71;
  r.expiry_day = 60;
  r.expiry_year = 5;
  r.first_day = 32;
  r.first_year = 85;
  return r;
}

MapEnvironment* environment = nullptr;
ResidentSamDriver* driver = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A small callbook in a file of its own, opened once by the driver.
  std::string dir = (std::filesystem::temp_directory_path() / "kveldor-fuzz-XXXXXX").string();
  if (!mkdtemp(dir.data())) fuzz::Fail("no temporary directory");
  const std::string path = dir + "/callbook.db";
  CallbookWriter::Create(path);
  {
    CallbookWriter writer(path);
    writer.ReplaceRecords({Record("N0CALL", "DOE", "JOHN", "62701"), Record("WA6ABC", "BAKER", "ANNA", "95060")});
    writer.ReplaceCrossReference({{"WB6OLD", "WA6ABC"}});
    writer.ReplaceCounties({{"62701", "Sangamon"}, {"95060", "Santa Cruz"}});
  }
  static const std::string made = dir;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
  });
  environment = new MapEnvironment;
  environment->values["SAMAPI_DB"] = path;
  driver = new ResidentSamDriver(*environment);
  Registers check;
  check.ax = 0x9900;
  driver->Call2F(check, ByteArea{}, ByteArea{});
  if (check.ax != 0x9901) fuzz::Fail("the fuzz callbook did not make the driver resident");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t reply_size = (static_cast<size_t>(data[0]) | (data[1] & 0x03) << 8) % 601;
  const bool reply_missing = (data[1] & 0x80) != 0;
  std::unique_ptr<uint8_t[]> request(new uint8_t[size - 2 > 0 ? size - 2 : 1]);
  std::memcpy(request.get(), data + 2, size - 2);

  const SamRequest parsed = ParseSamRequest(size > 2 ? request.get() : nullptr, size - 2);
  size_t limit = std::string::npos;
  if (parsed.kind == SamRequestKind::kCounty) limit = 5;
  if (parsed.kind == SamRequestKind::kNewCall || parsed.kind == SamRequestKind::kOldCall) limit = 6;
  if (parsed.key.size() > limit) fuzz::Fail("key longer than its field");
  if (!parsed.key.empty() && (parsed.key.front() == ' ' || parsed.key.back() == ' ')) fuzz::Fail("key not trimmed");
  for (char c : parsed.key)
    if (c >= 'a' && c <= 'z') fuzz::Fail("key not upper case");

  std::unique_ptr<uint8_t[]> reply(new uint8_t[reply_size > 0 ? reply_size : 1]);
  std::memset(reply.get(), ' ', reply_size);
  Registers registers;
  registers.ax = 0x9901;
  driver->Call2F(registers, ByteArea{request.get(), size - 2},
                 ByteArea{reply_missing ? nullptr : reply.get(), reply_size});
  if (reply_missing)
    for (size_t i = 0; i < reply_size; ++i)
      if (reply[i] != ' ') fuzz::Fail("the driver wrote into an area whose address was missing");
  return 0;
}
