/*
 * Decides once whether there is a callbook to serve, then routes each interrupt call by the two
 * halves of AX: the high byte must equal the driver's ID and the low byte picks the function. A
 * data request is parsed into a kind and a key, looked up through the reader, and written to the
 * reply area by the Answer functions. Call2F goes through Resident first, which is what makes
 * callbook_ valid and id_ final for the code after it.
 */
#include "samdriver/resident_driver.h"

#include <filesystem>
#include <optional>
#include <string>

#include "callbook/sam_access.h"
#include "samdriver/callbook_reader.h"
#include "samdriver/sam_answer.h"
#include "samdriver/sam_request.h"

namespace kveldor {

namespace {

constexpr uint8_t kInstallationCheck = 0x00;
constexpr uint8_t kDataRequest = 0x01;
constexpr uint8_t kInstalled = 0x01;

// An area whose address is missing holds nothing, whatever its size says.
ByteArea Checked(ByteArea area) { return area.data ? area : ByteArea{}; }

}  // namespace

ResidentSamDriver::ResidentSamDriver(Environment& env, std::ostream& complaints)
    : environment_(env), complaints_(complaints) {}
ResidentSamDriver::~ResidentSamDriver() = default;

bool ResidentSamDriver::Resident() {
  if (!tried_) {
    // Set before the attempt, so a failed open is neither retried nor reported again on later
    // calls.
    tried_ = true;
    std::optional<std::string> path = environment_.Get("SAMAPI_DB");
    if (path && !path->empty()) {
      auto callbook = std::make_unique<CallbookReader>();
      std::error_code error;
      std::string said;
      if (callbook->Open(*path)) {
        said = callbook->notice();
        callbook_ = std::move(callbook);
        id_ = SamDriverIdFromEnvironment(environment_);
      } else if (std::filesystem::exists(*path, error)) {
        // A path with no file behind it skips this branch and leaves the text empty, so nothing is
        // printed.
        said = "the callbook " + *path + " (SAMAPI_DB) does not open: " + callbook->failure() +
               "; replies go out without callbook data";
      }
      if (!said.empty()) {
        // A path may hold line breaks or other control characters; replacing them keeps the
        // message on one line.
        for (char& c : said)
          if (static_cast<unsigned char>(c) < 32) c = '?';
        complaints_ << "kveldor: " << said << '\n';
        complaints_.flush();
      }
    }
  }
  return callbook_ != nullptr;
}

void ResidentSamDriver::Call2F(Registers& registers, ByteArea request, ByteArea reply) {
  if (!Resident()) return;
  // Calls for another multiplex ID, or functions this driver does not
  // offer, pass by untouched.
  if ((registers.ax >> 8) != id_) return;
  uint8_t function = registers.ax & 0xFF;
  if (function == kInstallationCheck) {
    // The ID stays in the high byte and the low byte becomes 01h: 9900h comes back as 9901h.
    registers.ax = static_cast<uint16_t>(id_ << 8 | kInstalled);
  } else if (function == kDataRequest) {
    AnswerDataRequest(Checked(request), Checked(reply));
  }
}

void ResidentSamDriver::AnswerDataRequest(ByteArea request_area, ByteArea reply) {
  SamRequest request = ParseSamRequest(request_area.data, request_area.size);
  CallbookReader& callbook = *callbook_;
  switch (request.kind) {
    // An invalid request leaves the reply area as the caller filled it, without even a status
    // byte.
    case SamRequestKind::kInvalid: return;
    case SamRequestKind::kPrepare: AnswerStatus(reply, kSamStatusFound); return;
    case SamRequestKind::kEdition: AnswerEdition(reply, callbook.edition()); return;
    case SamRequestKind::kCapabilities: AnswerCapabilities(reply, callbook.capabilities()); return;
    // A miss writes the status byte alone, here and in the three lookups below.
    case SamRequestKind::kLookup: {
      if (const std::optional<CallbookRecord> record = callbook.FindRecord(request.key)) AnswerRecord(reply, *record);
      else AnswerStatus(reply, kSamStatusNotFound);
      return;
    }
    case SamRequestKind::kNewCall: {
      if (const std::optional<std::string> call = callbook.FindNewCall(request.key)) AnswerNewCall(reply, *call);
      else AnswerStatus(reply, kSamStatusNotFound);
      return;
    }
    case SamRequestKind::kOldCall: {
      if (const std::optional<std::string> call = callbook.FindOldCall(request.key)) AnswerOldCall(reply, *call);
      else AnswerStatus(reply, kSamStatusNotFound);
      return;
    }
    case SamRequestKind::kCounty: {
      if (const std::optional<std::string> county = callbook.FindCounty(request.key)) AnswerCounty(reply, *county);
      else AnswerStatus(reply, kSamStatusNotFound);
      return;
    }
  }
}

}  // namespace kveldor
