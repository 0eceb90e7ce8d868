// Clock, memory, environment and the software interrupt of the callbook driver.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kveldor {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::string Date() = 0;  // MM-DD-YYYY, local time
  virtual std::string Time() = 0;  // HH:MM:SS, 24-hour clock
};

class Memory {
 public:
  virtual ~Memory() = default;
  // Bytes still available to the program.
  virtual int64_t FreeBytes() = 0;
};

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> Get(const std::string& name) = 0;
};

// Register set of one multiplex interrupt call.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0, ds = 0, es = 0;
};

// A memory area handed to the driver; it stays in place during the call.
struct ByteArea {
  uint8_t* data = nullptr;
  size_t size = 0;
};

class Interrupt {
 public:
  virtual ~Interrupt() = default;
  // Issues interrupt 2Fh. request and reply are empty for the installation check.
  virtual void Call2F(Registers& registers, ByteArea request, ByteArea reply) = 0;
};

}  // namespace kveldor
