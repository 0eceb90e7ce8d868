// The real clock, free-memory measure and environment of a Linux process.
#pragma once

#include "platform/services.h"

namespace kveldor {

class SystemClock : public Clock {
 public:
  std::string Date() override;
  std::string Time() override;
};

// The smaller of the system's available memory and the headroom under the
// process's address-space limit.
class SystemMemory : public Memory {
 public:
  int64_t FreeBytes() override;
};

class ProcessEnvironment : public Environment {
 public:
  std::optional<std::string> Get(const std::string& name) override;
};

// A machine without the callbook driver: nothing answers the interrupt, so
// every register and area comes back as it was sent.
class NoDriverInterrupt : public Interrupt {
 public:
  void Call2F(Registers&, ByteArea, ByteArea) override {}
};

}  // namespace kveldor
