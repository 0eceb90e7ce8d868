/*
 * Turns each change into a copy of the parts that stay plus a fresh load of the part that changes.
 * The constructor checks that the path opens as a callbook; after that the Replace and Set methods
 * hand Rebuild a mask of parts to keep and a callback for the rest. Just the path is held between
 * calls, so each change starts from what the previous one committed.
 */
#include "samdriver/callbook_writer.h"

#include "samdriver/callbook_bulk_loader.h"
#include "samdriver/callbook_reader.h"
#include "samdriver/callbook_replacement.h"

namespace kveldor {

namespace {

using Loader = CallbookBulkLoader;
constexpr unsigned kEverything =
    Loader::kRecords | Loader::kCrossReference | Loader::kCounties | Loader::kEditionAndCapabilities;

}  // namespace

void CallbookWriter::Create(const std::string& path) {
  CallbookReplacement replacement(path);
  if (replacement.TargetExists()) throw CallbookError(path + " already exists");
  CallbookBulkLoader loader(replacement.path());
  loader.Finish();
  // The path can be taken after the check above, so Commit is told again to replace nothing.
  replacement.Commit(/*only_if_free=*/true);
}

CallbookWriter::CallbookWriter(const std::string& path) : path_(path) {
  CallbookReader check;
  if (!check.Open(path)) throw CallbookError(path + ": " + check.failure());
}

template <typename Change>
void CallbookWriter::Rebuild(unsigned kept, const Change& change) {
  CallbookReplacement replacement(path_);
  CallbookBulkLoader loader(replacement.path());
  loader.CopyFrom(path_, kept);
  change(loader);
  // Finish comes before Commit, and an exception in the copy, the callback or Finish leaves before
  // Commit is reached.
  loader.Finish();
  replacement.Commit();
}

void CallbookWriter::ReplaceRecords(const std::vector<CallbookRecord>& records) {
  // The old records are not copied, so an empty vector gives a callbook without records.
  Rebuild(kEverything & ~Loader::kRecords, [&](Loader& loader) {
    for (const CallbookRecord& r : records) loader.AddRecord(r);
  });
}

void CallbookWriter::ReplaceCrossReference(const std::vector<std::pair<std::string, std::string>>& pairs) {
  Rebuild(kEverything & ~Loader::kCrossReference, [&](Loader& loader) {
    for (const auto& [old_call, new_call] : pairs) loader.AddCrossReference(old_call, new_call);
  });
}

void CallbookWriter::ReplaceCounties(const std::vector<std::pair<std::string, std::string>>& counties) {
  Rebuild(kEverything & ~Loader::kCounties, [&](Loader& loader) {
    for (const auto& [zip, name] : counties) loader.AddCounty(zip, name);
  });
}

void CallbookWriter::SetEdition(const std::string& text) {
  std::string problem = EditionProblem(text);
  if (!problem.empty()) throw CallbookError(problem);
  // Edition and capabilities share one bit, so both are copied and the callback then overwrites
  // the edition alone.
  Rebuild(kEverything, [&](Loader& loader) { loader.SetEdition(text); });
}

void CallbookWriter::SetCapabilities(int value) {
  std::string problem = CapabilityProblem(value);
  if (!problem.empty()) throw CallbookError(problem);
  Rebuild(kEverything, [&](Loader& loader) { loader.SetCapabilities(value); });
}

}  // namespace kveldor
