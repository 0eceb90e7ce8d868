// For the import tests: the server's callbook client on a callbook file
// through the resident driver, as at the start of a request from one call.
#pragma once

#include <string>

#include "callbook/sam_access.h"
#include "callbook/sam_report.h"
#include "samdriver/resident_driver.h"
#include "tests/support/test_platform.h"

namespace kveldor::callbook_tool {

struct DriverSession {
  DriverSession(const std::string& db, const std::string& sender) : driver(Named(tp, db)) {
    FillMonthTable(run.Constants);
    message.SenderCall = message.GreetingName = sender;
    SamBeginRequest(CallbookClient(run), message);
    SamReadCapabilities(CallbookClient(run));
  }
  std::string Report(const std::string& call) { return SamReport(CallbookClient(run), call).Report; }

  TestPlatform tp;
  ResidentSamDriver driver;
  Platform platform{tp.memory_files, tp.screen, tp.clock, tp.memory, tp.environment, driver};
  kveldor::Run run{platform};
  RequestMessage message;

 private:
  static Environment& Named(TestPlatform& platform, const std::string& db) {
    platform.environment.values["SAMAPI_DB"] = db;
    return platform.environment;
  }
};

}  // namespace kveldor::callbook_tool
