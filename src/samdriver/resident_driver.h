// A resident callbook driver for Linux: answers the multiplex interrupt calls
// of the callbook (installation check and data requests) from an SQLite
// callbook file. It is resident when the environment variable SAMAPI_DB names
// a callbook that opens; otherwise it answers nothing, like a machine without
// the driver. The file is opened once, read-only, on the first call. A file
// that is there but does not open as a callbook is reported in one line to
// `complaints` (the server's standard error), so the sysop learns why replies
// go out without callbook data.
#pragma once

#include <cstdint>
#include <iostream>
#include <memory>

#include "platform/services.h"

namespace kveldor {

class CallbookReader;

class ResidentSamDriver : public kveldor::Interrupt {
 public:
  explicit ResidentSamDriver(kveldor::Environment& env, std::ostream& complaints = std::cerr);
  ~ResidentSamDriver() override;
  ResidentSamDriver(const ResidentSamDriver&) = delete;
  ResidentSamDriver& operator=(const ResidentSamDriver&) = delete;

  void Call2F(kveldor::Registers& registers, kveldor::ByteArea request, kveldor::ByteArea reply) override;

 private:
  // Opens the callbook on the first call; true while it is resident.
  bool Resident();
  void AnswerDataRequest(kveldor::ByteArea request, kveldor::ByteArea reply);

  kveldor::Environment& environment_;
  std::ostream& complaints_;
  std::unique_ptr<CallbookReader> callbook_;
  bool tried_ = false;
  uint8_t id_ = 0x99;
};

}  // namespace kveldor

// The driver is also reachable by its plain name outside the namespace.
using ResidentSamDriver = kveldor::ResidentSamDriver;
