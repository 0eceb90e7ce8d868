#include "whitepages/wp_lookup.h"

#include <cstring>
#include <memory>

#include "common/text.h"
#include "platform/error.h"
#include "whitepages/report_sections.h"
#include "whitepages/text_search.h"
#include "whitepages/wp_file_limit.h"
#include "whitepages/wp_file_name.h"
#include "whitepages/wp_record.h"

namespace kveldor {
namespace {

// Files shorter than this hold no record and are deleted when met, once
// nothing has changed them for kShortFileSettled seconds: a copy in place (cp,
// a shell ">", an editor saving in place) truncates the file, then writes it,
// and a file met in between is only not on file.
constexpr uint64_t kMinWpFileSize = 4;
constexpr int kShortFileSettled = 60;

// What a search of a white-pages text found: whether the key is in it, and
// the record line it begins (up to its line feed), copied into a buffer of
// the file's largest size so that the search allocates nothing.
struct RecordSearch {
  std::string key;
  bool found = false;
  bool line_ended = false;
  size_t line_length = 0;
  char* line = LineBuffer();

  static char* LineBuffer() {
    static char buffer[kWpFileLimit];
    return buffer;
  }
};

void FindRecord(void* context, std::string_view text) {
  RecordSearch& search = *static_cast<RecordSearch*>(context);
  const size_t found = FindInText(text, search.key);
  search.found = found != std::string_view::npos;
  search.line_ended = false;
  search.line_length = 0;
  if (!search.found) return;
  const size_t line_end = text.find('\n', found);
  if (line_end == std::string_view::npos) return;
  search.line_ended = true;
  search.line_length = line_end - found;
  std::memcpy(search.line, text.data() + found, search.line_length);
}

void ShowCall(Run& run, const std::string& call) { run.Platform.console.ShowProgress(24, 33, FitTo(call, 6)); }

// Adds a call without a record to the forwarding lists. A call beginning with
// "/" is kept out: in a message body such a line is a command to the BBS
// ("/EX" ends the message), so it cannot be forwarded.
void Forward(Run& run, RequestContext& request, const std::string& call) {
  if (StartsWith(call, "/")) return;
  request.ForwardedCalls += " :" + call;
  request.ForwardBody += call + " " + run.Settings.ForwardLineTail;
  request.ForwardBody += kCrLf;
}

// One line to standard error for a lookup that gives no report because its
// file cannot be used.
void ReportUnusable(Run& run, const std::string& name, const std::string& call, const std::string& reason) {
  run.Platform.console.PrintError("kveldor: white pages \"" + BlankLineEnds(name) + "\" for " + BlankLineEnds(call) +
                                  ": " + reason);
}

}  // namespace

void WpLookup(Run& run, RequestContext& request, std::string& call, const std::string& requested_call,
              std::string& report, std::string* callbook_state) {
  report.clear();
  std::string unused_state;
  std::string& state = callbook_state ? *callbook_state : unused_state;
  state.clear();
  std::string pending_call = requested_call;  // the older call, until its pass is done
  std::string previous_report;
  std::string current_call;
  std::unique_ptr<RawFile> file;
  std::string looked_up;  // the white-pages file in hand

  try {
    // A second pass runs only after a first one that took the pending call
    // and cleared it, so there are never more than two.
    for (int pass = 1; pass <= 2; ++pass) {
      WpRecord record;
      if (!pending_call.empty()) {
        current_call = call;
        call = pending_call;
      }
      ShowCall(run, call);

      std::string name;
      if (!WpFileName(call, run.Settings.WpPath, run.Settings.WpFileMode, name)) return;

      looked_up = name;
      // White pages are only read: an absent file is not on file, just as
      // an empty one is, and nothing is made in its place.
      file.reset();
      try {
        file = OpenForRaw(run, name, false);
      } catch (const KveldorError& e) {
        if (e.number() != err::kFileNotFound) throw;
      }
      uint64_t size = file ? file->Length() : 0;
      if (size > kWpFileLimit) {  // too large to hold: the call is neither reported nor forwarded
        ReportUnusable(run, name, call, "larger than " + std::to_string(kWpFileLimit) + " bytes");
        return;
      }
      // The text is searched where the file system shows it (in place where
      // it can), never changed; the record line is copied out in the same look.
      RecordSearch search{"C~" + call};
      if (size > 0) file->Look(static_cast<size_t>(size), FindRecord, &search);

      bool on_file = false;
      if (size < kMinWpFileSize) {
        // A file too short for a record goes, but only the one read and only
        // when nobody is writing it: a file put under the name since, or one
        // changed within the last minute, stays, and a refusal is no failure.
        if (file) run.Platform.files.RemoveIfUnchangedFor(name, file->Identity(), kShortFileSettled);
        file.reset();
      } else if (search.found) {
        if (!search.line_ended) {  // a record must end in a line feed
          ReportUnusable(run, name, call, "its record has no line end");
          return;
        }
        std::string line(search.line, search.line_length);
        line += ' ';
        TakeRecordApart(line, record);
        on_file = true;
      }

      if (on_file) {
        call = record.Call;
        SamAnswer sam;
        SamQuery(run, call, sam);
        state = sam.State;
        bool two_column = false;
        FoundSection(requested_call, previous_report, record, call, sam, report, two_column);
        if (two_column || pending_call.empty()) return;
        pending_call.clear();
        previous_report = report;
        call = current_call;
        file.reset();
        continue;
      }

      if (!pending_call.empty()) {
        pending_call.clear();
        ReplacedCallLine(call, report);
        call = current_call;
        file.reset();
        continue;
      }

      // The callbook is asked before anything changes, so that a failure
      // there leaves the call neither reported nor forwarded.
      std::string missing_call = call;
      SamAnswer sam;
      SamQuery(run, call, sam);
      state = sam.State;
      NotOnFileSection(missing_call, run.Settings.ForwardTo, request.Message.SamEditionText, sam.Report, report);
      Forward(run, request, missing_call);
      return;
    }
  } catch (const KveldorError& e) {
    // A white-pages file or callbook answer that cannot be used costs this
    // call its report, never the run: return what was built so far. The
    // sysop is told on standard error.
    ReportUnusable(run, looked_up, call, "error " + std::to_string(ToInt(e.number())));
    return;
  }
}

}  // namespace kveldor
