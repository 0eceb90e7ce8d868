// kveldor-callbook: builds and inspects the SQLite callbook that the resident
// callbook driver answers from.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "callbook/sam_access.h"
#include "callbook/sam_report.h"
#include "common/text.h"
#include "country/country_file.h"
#include "platform/system_services.h"
#include "samdriver/callbook_reader.h"
#include "samdriver/callbook_writer.h"
#include "samdriver/resident_driver.h"
#include "tools/callbook/callbook_csv.h"
#include "tools/callbook/csv.h"
#include "tools/callbook/progress.h"
#include "tools/callbook/uls_import.h"
#include "tools/common/help_option.h"

namespace kveldor::callbook_tool {
namespace {

// Two names share the value 2: a call that was not found and an unknown option end the program
// with the same status. Main returns this type and main casts it to the process's exit status.
enum class ExitStatus : int { kOk = 0, kFailed = 1, kNotInCallbook = 2, kBadOption = 2 };
using enum ExitStatus;

// The raw string ends at the first closing bracket that is followed directly by a double quote, so
// the text must not contain that pair.
constexpr const char* kHelp = R"(Usage: kveldor-callbook COMMAND DB [ARGUMENT]
       kveldor-callbook country CALL...

Builds the SQLite callbook file that the resident callbook driver answers
from (the driver reads the file named by SAMAPI_DB).

Commands:
  create DB                  make a new, empty callbook (edition " local     ",
                             capability byte 15); an existing file is refused
  load-records DB FILE.csv   replace all licence records
  load-xref DB FILE.csv      replace the old-call/new-call cross-reference
  load-counties DB FILE.csv  replace the ZIP-to-county table
  set-edition DB TEXT        the edition text, up to 11 characters (filled out
                             with blanks); replies print it between "obtained
                             from the" and "SAM Callbook database" with no
                             blanks added, so begin and end it with a blank
  set-capabilities DB N      the capability byte, 0 to 255: 1 birth dates,
                             2 first-licensed dates, 4 expiry dates,
                             8 cross-reference; add them up (15 = all)
  import-uls [--no-street] DB DIR
                             build the callbook from the FCC's amateur
                             licence dump (l_amat) unpacked in DIR: HD.dat,
                             EN.dat and AM.dat; active licences only; replaces
                             the records (all but the Canadian ones) and the
                             cross-reference, keeps the county table; edition
                             " ULS MM/YY " (the month of the newest grant),
                             capability byte 12
  import-ised [--no-street] DB FILE
                             load ISED Canada's amateur list: FILE is
                             amateur_delim.zip or the amateur_delim.txt it
                             holds; replaces the Canadian records only and
                             keeps everything else; a new DB gets edition
                             " ISED      " and capability byte 0. Canadian
                             records have no dates: none is shown for them
                             whatever the capability byte says
  --no-street                leave street addresses out of the callbook
                             (city, province or state and code stay)
  import-counties DB FILE    replace the ZIP-to-county table from FILE:
                             /usr/share/cqrlog/zipcodes/usa-ca.txt (Debian's
                             cqrlog-data) or lines ZIP;County; keeps the rest
  country CALL...            the country of each call from the country file
                             /usr/share/hamradio-files/cty.dat (Debian's
                             hamradio-files) with the DXCC numbers of its
                             cty.csv: entity, DXCC number, continent, CQ and
                             ITU zone, UTC offset, and the file's version;
                             portable forms (OE/DL1ABC, W1AW/KH6, W1AW/4,
                             /P /M /QRP /A) as logging programs read them,
                             /MM and /AM in no entity (exit status 2 when a
                             call has none)
  lookup DB CALL             show what the driver answers for CALL: the
                             greeting name, a newer call, and the report lines
                             the server puts in its replies (exit status 2
                             when CALL is not in the callbook)
  --help, --version          print this text or the version

Every command that changes the callbook builds the new callbook beside DB
(DB.new-XXXXXX) and renames it over DB at the end, so a failure, a fault in
the file loaded or a kill at any point leaves DB as it was or wholly
changed; a server that has DB open goes on reading the old one and is never
waited for. Changes to one DB take turns through a lock on DB.lock, and each
removes what a killed change left beside DB. A DB left with the journal of a
change cut short by another program (DB-journal) is rolled back to what it
was before that change.

The imports skip the rows they cannot use and report each with its file
and line (the first 20 of each file) and their count. A DB that is not a
callbook is never replaced. DB is created when it is not there. Progress
goes to standard error: a bar redrawn in place on a terminal, a line every
5 seconds otherwise.

The dump (l_amat), fields counted from 1, "|" between them, no header, lines
ended by LF or CR LF, dates mm/dd/yyyy. The files are joined on field 2, the
unique system identifier (one call can have several over time):
  HD.dat   5 call sign, 6 licence status (A active: all others are left
           out), 8 grant date, 9 expiry date
  EN.dat   8 entity name, 9 first name, 10 middle initial, 11 last name,
           12 suffix, 16 street, 17 city, 18 state, 19 ZIP code, 20 PO box
  AM.dat   6 operator class, 16 previous call sign
Class: E, A, G, T, N as they are, P (Technician Plus) as T; no class and
only an entity name makes a club (C). Expiry dates must lie in 1993-2092.
A previous call gives a cross-reference both ways, unless an active licence
holds that call again. Where several active licences have the same call,
the one granted last is kept. A record whose ZIP code has no county in the
county table gets no County, Expires or Old Call line in the replies, so
load the county table too. CSV files: one record per
line, fields separated by commas, a field may be put in double quotes (""
inside them is one quote), blanks around fields are dropped, blank lines are
skipped. The first line is the header and must name the columns as below.

records.csv
  call,class,last_name,first_name,middle_initial,street,city,state,zip,born,first_licensed,expires,edit_mark
  call            1 to 6 letters and digits (stored in upper case)
  class           one letter: T Technician, E Extra, N Novice, A Advanced,
                  G General, C Club, M Military, R RACES (others are shown as
                  the letter); empty for none
  last_name       up to 20 characters    first_name  up to 11
  middle_initial  one character or empty
  street          up to 35 characters    city        up to 20
  state           up to 2                zip         up to 5
  born            YYYY-MM-DD, or the year YYYY alone; may be empty only for
                  classes C, M and R
  first_licensed  YYYY-MM-DD in 1901-1999, or empty (1981-02-27 is shown as
                  "Before 1981")
  expires         YYYY-MM-DD in 1993-2092, or empty
  edit_mark       0 to 255, empty for 0: 1 = edited at this BBS, 3 = added
                  to the callbook at this BBS (no dates or county shown)

xref.csv
  old_call,new_call
  each old call once; the driver names the new call for the old one, and
  the old call for the new one (the first in sort order when a new call
  has several)

counties.csv
  zip,county
  zip up to 5 characters, each once; county 1 to 40 characters

Exit status: 0 done, 1 failed (a message says why), 2 lookup: not found,
country: a call in no entity, or an unknown option.
)";

// Gives status 1, unlike an unknown option in the command's place, for which Main prints a usage
// line of its own and returns 2.
ExitStatus Usage() {
  std::cerr << "usage: kveldor-callbook COMMAND DB [ARGUMENT]; kveldor-callbook --help lists the commands\n";
  return kFailed;
}

std::string ReadWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw InputError(0, "cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Serves the three load commands. Whatever is neither load-records nor load-xref is loaded as
// counties, so Main must pass only those three names. InputError is caught here, where the name of
// the CSV file is known; a CallbookError that is not an InputError goes on to Main's handler.
ExitStatus Load(const std::string& command, const std::string& db, const std::string& csv) {
  std::string text;
  try {
    // Read before the writer is made, so a CSV file that cannot be opened ends the command before
    // anything is done to the callbook.
    text = ReadWholeFile(csv);
    CallbookWriter writer(db);
    if (command == "load-records") {
      // The whole file is parsed before ReplaceRecords is called. A row that makes the parser
      // throw therefore ends the command with no replacement begun; the other two branches keep
      // the same order.
      auto records = ReadRecordsCsv(text);
      writer.ReplaceRecords(records);
      std::cout << records.size() << " records loaded\n";
    } else if (command == "load-xref") {
      auto pairs = ReadCrossReferenceCsv(text);
      writer.ReplaceCrossReference(pairs);
      std::cout << pairs.size() << " cross-references loaded\n";
    } else {
      auto counties = ReadCountiesCsv(text);
      writer.ReplaceCounties(counties);
      std::cout << counties.size() << " counties loaded\n";
    }
  } catch (const InputError& e) {
    std::cerr << "kveldor-callbook: " << csv;
    if (e.line() > 0) std::cerr << ":" << e.line();
    std::cerr << ": " << e.what() << "\n";
    return kFailed;
  }
  return kOk;
}

// Reads flags that must have been filled already, which Lookup does through SamReadCapabilities.
// With only the last two set the text is "expiry dates, cross-reference"; with none set it is
// "none".
std::string CapabilityNames(const SamState& sam) {
  std::string names;
  auto add = [&names](bool set, const char* name) {
    if (set) names += (names.empty() ? "" : ", ") + std::string(name);
  };
  add(sam.SamBirthDateEnabled, "birth dates");
  add(sam.SamFirstLicensedEnabled, "first-licensed dates");
  add(sam.SamExpiryEnabled, "expiry dates");
  add(sam.SamXrefEnabled, "cross-reference");
  return names.empty() ? "none" : names;
}

// The environment the lookup's driver and client see: SAMAPI_DB names the
// callbook, nothing else is set (so the driver ID is the default one).
class LookupEnvironment : public Environment {
 public:
  explicit LookupEnvironment(std::string db) : db_(std::move(db)) {}
  // Answers from the stored path and not from the process's own environment, so a SAMAPI_DB set in
  // the user's shell does not take the place of the DB argument here.
  std::optional<std::string> Get(const std::string& name) override {
    if (name == "SAMAPI_DB") return db_;
    return std::nullopt;
  }

 private:
  std::string db_;
};

// Asks the driver as the server's callbook client does for a request from
// CALL that names CALL.
ExitStatus Lookup(const std::string& db, const std::string& requested) {
  {
    // Opened first just to test the file, so that a bad DB gives a message and status 1 instead of
    // looking like a call that was not found. The inner block ends this reader's life before the
    // driver is made.
    CallbookReader check;
    if (!check.Open(db)) {
      std::cerr << "kveldor-callbook: " << db << ": not a callbook that opens";
      // The reader's own reason is added only when the path exists; for a missing file the first
      // part of the message is enough.
      if (access(db.c_str(), F_OK) == 0) std::cerr << " (" << check.failure() << ")";
      std::cerr << "\n";
      return kFailed;
    }
  }
  LookupEnvironment environment(db);
  ResidentSamDriver driver(environment);
  SystemClock clock;
  SamState sam;
  RunConstants constants;
  FillMonthTable(constants);
  // Ties together the objects above, which must all outlive it. The calls below are given only
  // client, and what they find out about the callbook is read back from sam.
  const SamClient client{driver, environment, clock, sam, constants};

  std::string call = UpperCase(requested);
  RequestMessage message;
  message.SenderCall = call;
  // The call is put in first; the name printed below is whatever the message holds after the next
  // two calls.
  message.GreetingName = call;
  SamBeginRequest(client, message);
  // Has to run before the printing and the cross-reference test below, since both depend on the
  // capability flags in sam.
  SamReadCapabilities(client);
  std::cout << "Edition text:  \"" << message.SamEditionText << "\"\n";
  std::cout << "Capabilities:  " << CapabilityNames(sam) << "\n";
  std::cout << "Greeting name: \"" << message.GreetingName << "\"\n";
  // With the cross-reference switched off no newer call is looked for, and the report is for the
  // call as typed. When one is found it replaces call, so everything from here on concerns the
  // newer call.
  if (sam.SamXrefEnabled) {
    std::string newer;
    SamFindNewCall(client, call, newer);
    if (!newer.empty()) {
      std::cout << "Newer call:    " << newer << " (the report is for it)\n";
      call = newer;
    }
  }
  const SamAnswer answer = SamReport(client, call);
  // An empty report is the sign that the call was not found. It gives status 2, so a script can
  // tell this from a callbook that does not open, which gives 1.
  if (answer.Report.empty()) {
    std::cout << answer.Call << " is not in the callbook\n";
    return kNotInCallbook;
  }
  std::cout << "\n";
  for (char c : answer.Report) {
    // Carriage returns are left out so that the output has plain Unix line ends when it is piped
    // or saved.
    if (c == '\r') continue;
    std::cout << c;
  }
  return kOk;
}

// Throws CallbookError, not InputError as ReadWholeFile does: the message already names the path,
// and the handler around Country in Main prints it as it stands.
std::string ReadCountryFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CallbookError(std::string(path) + ": cannot be read (install hamradio-files)");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "UTC-5" for the file's 5.0 (it counts hours west of Greenwich as positive).
std::string UtcOffsetText(double west) {
  char text[32];
  // The sign is turned once, here: 5.0 becomes -5 and prints as "UTC-5", while -5.5 becomes 5.5
  // and prints as "UTC+5.5". Whole hours go through the integer format and so show no decimal.
  const double east = -west;
  if (east == static_cast<int>(east)) std::snprintf(text, sizeof text, "UTC%+d", static_cast<int>(east));
  else std::snprintf(text, sizeof text, "UTC%+.1f", east);
  // Zero is shown as plain "UTC" instead of "UTC+0". The test also holds for the negative zero
  // that comes from turning the sign of 0.0.
  return east == 0 ? "UTC" : text;
}

ExitStatus Country(const std::vector<std::string>& calls) {
  CountryFile file;
  // Both country files are read before the first call is looked up, so a missing or unusable one
  // ends the command before any output.
  if (!file.Parse(ReadCountryFile(kCtyDatPath))) throw CallbookError(std::string(kCtyDatPath) + ": not a country file");
  file.AddDxccNumbers(ReadCountryFile(kCtyCsvPath));
  std::cout << "Country file " << kCtyDatPath << ", version " << (file.version().empty() ? "not named" : file.version())
            << "\n";
  // Becomes kNotInCallbook at the first call without an entity and is not set back. The remaining
  // calls are still looked up and printed.
  ExitStatus status = kOk;
  for (const std::string& call : calls) {
    const std::optional<CountryFacts> facts = file.Find(call);
    std::string shown = UpperCase(call);
    // Control characters in an argument are shown as "?" so that they cannot act on the terminal.
    // The cast matters where char is signed: bytes from 128 up, as in UTF-8 text, would otherwise
    // be negative and count as below 32. Only the printed copy changes; Find was given the call as
    // typed.
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 32) c = '?';
    if (!facts) {
      std::cout << shown << ": no entity\n";
      status = kNotInCallbook;
      continue;
    }
    std::cout << shown << ": " << CountryLineText(*facts) << ", " << UtcOffsetText(facts->utc_offset) << "\n";
  }
  return status;
}

// Takes the arguments without the program name. The order of the tests matters: --no-street is
// removed first so that the counts below hold, then help, a misplaced option and country are dealt
// with, and only then is the second argument taken as a DB. Each DB command asks for its exact
// number of arguments, and whatever matches none of them ends in Usage.
ExitStatus Main(std::vector<std::string> args) {
  // --no-street, after the command of a licence import.
  bool no_street = false;
  // Accepted only straight after the command. In "import-uls DB --no-street DIR" it stays in the
  // list, which makes four arguments and leads to Usage.
  if (args.size() > 1 && (args[0] == "import-uls" || args[0] == "import-ised") && args[1] == "--no-street") {
    no_street = true;
    // Turns "import-uls --no-street DB DIR" into the three arguments that the import branch
    // expects.
    args.erase(args.begin() + 1);
  }
  // Holds only when the word stands alone; "help DB" falls through to Usage.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    std::cout << kHelp;
    return kOk;
  }
  // An option where the command belongs is a usage fault of its own.
  if (!args.empty() && args[0].size() > 1 && args[0][0] == '-') {
    std::cerr << "usage: kveldor-callbook COMMAND DB [ARGUMENT] (--help lists the commands)\n";
    return kBadOption;
  }
  // Handled before the DB commands because its arguments are calls and no callbook is opened. It
  // stands outside the try block below, so it needs a handler of its own. Without a call it falls
  // through to Usage.
  if (args.size() >= 2 && args[0] == "country") {
    try {
      return Country(std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const CallbookError& e) {
      std::cerr << "kveldor-callbook: " << e.what() << "\n";
      return kFailed;
    }
  }
  if (args.size() < 2) return Usage();
  // These are references into args, so the list must not be changed from here on.
  const std::string& command = args[0];
  const std::string& db = args[1];
  try {
    if (command == "create" && args.size() == 2) {
      CallbookWriter::Create(db);
      std::cout << db << " created\n";
      return kOk;
    }
    if ((command == "load-records" || command == "load-xref" || command == "load-counties") && args.size() == 3)
      return Load(command, db, args[2]);
    if (command == "set-edition" && args.size() == 3) {
      CallbookWriter(db).SetEdition(args[2]);
      return kOk;
    }
    if (command == "set-capabilities" && args.size() == 3) {
      const std::string& n = args[2];
      // At most three characters, all of them digits, so std::stoi can neither fail to parse nor
      // overflow. Signs and blanks are refused as well. This tests the form only, not the value.
      bool digits = !n.empty() && n.size() <= 3 && n.find_first_not_of("0123456789") == std::string::npos;
      if (!digits) throw CallbookError("the capability byte must be a number 0 to 255");
      CallbookWriter(db).SetCapabilities(std::stoi(n));
      return kOk;
    }
    if ((command == "import-uls" || command == "import-counties" || command == "import-ised") && args.size() == 3) {
      // The choice between bar and lines depends on standard error, where the progress goes, so
      // redirecting standard output does not change the display.
      Progress progress(std::cerr, isatty(STDERR_FILENO) != 0);
      // no_street can be true only for the two licence imports, because the test at the top of
      // Main names just these; ImportCounties therefore has no use for it.
      if (command == "import-uls") ImportUls(db, args[2], no_street, progress, std::cout, std::cerr);
      else if (command == "import-ised") ImportIsed(db, args[2], no_street, progress, std::cout, std::cerr);
      else ImportCounties(db, args[2], progress, std::cout, std::cerr);
      return kOk;
    }
    if (command == "lookup" && args.size() == 3) return Lookup(db, args[2]);
  } catch (const CallbookError& e) {
    // A CallbookError from any DB command ends here as one message and status 1.
    std::cerr << "kveldor-callbook: " << e.what() << "\n";
    return kFailed;
  }
  // Reached by an unknown command and by a known one with the wrong number of arguments.
  return Usage();
}

}  // namespace
}  // namespace kveldor::callbook_tool

int main(int argc, char** argv) {
  // Gets the arguments first; when it has answered them, the program ends with status 0 and Main
  // does not run.
  if (kveldor::tools::AnswerHelpOrVersion(argc, argv, "kveldor-callbook", kveldor::callbook_tool::kHelp)) return 0;
  std::vector<std::string> args(argv + 1, argv + argc);
  return static_cast<int>(kveldor::callbook_tool::Main(args));
}
