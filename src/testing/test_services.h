// Test twins of the clock, memory, environment and interrupt.
#pragma once

#include <functional>
#include <map>

#include "platform/services.h"

namespace kveldor {

// Time stands still until Set is called, so code that asks twice gets the same answer.
class FixedClock : public Clock {
 public:
  FixedClock(std::string date = "12-22-2026", std::string time = "13:45:00")
      : date_(std::move(date)), time_(std::move(time)) {}
  std::string Date() override { return date_; }
  std::string Time() override { return time_; }
  void Set(std::string date, std::string time) {
    date_ = std::move(date);
    time_ = std::move(time);
  }

 private:
  std::string date_, time_;
};

class FixedMemory : public Memory {
 public:
  explicit FixedMemory(int64_t bytes = 512000) : bytes_(bytes) {}
  int64_t FreeBytes() override { return bytes_; }
  void Set(int64_t bytes) { bytes_ = bytes; }

 private:
  int64_t bytes_;
};

class MapEnvironment : public Environment {
 public:
  std::optional<std::string> Get(const std::string& name) override {
    auto it = values.find(name);
    // An absent name gives nullopt, while a variable set to an empty string is returned as an
    // empty string. Names must match in case.
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::string> values;
};

// An interrupt answered by a test function (a scripted driver).
class FunctionInterrupt : public Interrupt {
 public:
  using Handler = std::function<void(Registers&, ByteArea, ByteArea)>;
  FunctionInterrupt() = default;
  explicit FunctionInterrupt(Handler handler) : handler_(std::move(handler)) {}
  void Call2F(Registers& r, ByteArea request, ByteArea reply) override {
    // Counted before the handler is looked at, so a call without a handler counts too; it leaves
    // the registers and the reply as they were.
    ++calls;
    if (handler_) handler_(r, request, reply);
  }
  // Swaps the handler but keeps the count of calls made so far.
  void Set(Handler handler) { handler_ = std::move(handler); }
  int calls = 0;

 private:
  Handler handler_;
};

}  // namespace kveldor
