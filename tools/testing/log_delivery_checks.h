// Checks both adapters' log-delivery tests make of their programs.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/test_files.h"

namespace kveldor::tools::testing {

// Without a setup file in work there is no log to find: run (an adapter's
// --deliver-log command writing its standard error to err_file) ends with
// status 1 and says why, and the log stays.
inline void ExpectNoLogWithoutSetupFile(const std::string& run, const std::string& work, const std::string& err_file,
                                        const std::string& log) {
  test_files::WriteFile(work + "/KVELDOR.LOG", log);
  std::remove((work + "/KVELDOR.CFG").c_str());
  const int status = std::system(run.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(test_files::ReadFile(err_file).find("no usable KVELDOR.CFG"), std::string::npos)
      << test_files::ReadFile(err_file);
  EXPECT_EQ(test_files::ReadFile(work + "/KVELDOR.LOG"), log);
}

}  // namespace kveldor::tools::testing
