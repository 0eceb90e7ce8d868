/*
 * Checks the values a new Kveldor setup is made from and builds the text of its starting files in
 * memory; nothing here touches the disk. The fault functions return the end of a sentence, such as
 * "is empty", for the caller to put a subject before, and an empty string when the value passes.
 * InitFiles neither checks nor changes case itself, so values should have passed the fault
 * functions and Normalized before they reach it. Its result pairs each file name with the full
 * content.
 */
#include "tools/init/init_texts.h"

#include "common/text.h"

namespace kveldor::init {
namespace {

// Holds for the addressee and for each route part. CallFault's message spells the number out, so
// change both together.
constexpr size_t kLongestCall = 6;
// Counts everything after the "@", dots and "#" marks included. ForwardFault's message repeats the
// number.
constexpr size_t kLongestRoute = 31;

// Compares ASCII ranges directly, so the result depends on no locale and a negative char is simply
// refused. Lower case passes; Normalized raises it.
bool IsLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Ends every line, the last one too, so an empty string in the list becomes a blank line and an
// empty list gives an empty text.
std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(kCrLf);
  return text;
}

}  // namespace

// The length is tested before the characters: "W1AW-1" has six characters and fails only on its
// "-", while "N0CALL-1" is already too long.
std::string CallFault(const std::string& call) {
  if (call.empty()) return "is empty";
  if (call.size() > kLongestCall) return "is longer than 6 characters";
  for (char c : call)
    if (!IsLetterOrDigit(c)) return "may hold only letters and digits";
  return {};
}

// Splits at the first "@", so a second one lands in the route and is refused there as a character
// that is no letter or digit. The addressee and then each dotted part go through CallFault, whose
// phrase is built into the longer one returned here.
std::string ForwardFault(const std::string& address) {
  const size_t at = address.find('@');
  if (at == std::string::npos) return "must be TO@BBS, e.g. WP@N9ZZZ";
  const std::string to = address.substr(0, at), route = address.substr(at + 1);
  if (const std::string fault = CallFault(to); !fault.empty()) return "has an addressee that " + fault;
  if (route.size() > kLongestRoute) return "has a route longer than 31 characters";
  size_t start = 0;
  // For N9ZZZ.#WI.USA.NA the parts tested are N9ZZZ, WI, USA and NA. The "#" is dropped before the
  // test, so it does not count towards the six characters, but a part that is only "#" becomes
  // empty and fails. In the first part, where start is 0, the "#" stays and is refused.
  for (;;) {
    const size_t dot = route.find('.', start);
    std::string part = route.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Hierarchy parts after the BBS's call may be marked with "#" (N9ZZZ.#WI.USA.NA).
    if (start > 0 && !part.empty() && part[0] == '#') part.erase(0, 1);
    if (const std::string fault = CallFault(part); !fault.empty())
      return "has a route part that " + fault + " (the BBS's call, then parts joined by dots, e.g. N9ZZZ.WI.USA.NA)";
    if (dot == std::string::npos) return {};
    // After a trailing dot, start equals the route's length; substr then gives an empty part,
    // which CallFault refuses.
    start = dot + 1;
  }
}

// The tests run in order and the first fault found is returned. Blanks inside the path are refused
// only for LinBPQ.
std::string DirectoryFault(const std::string& directory, bool linbpq) {
  if (directory.empty() || directory[0] != '/') return "must be an absolute path";
  // The cast keeps bytes from 128 up, as in UTF-8 names, from counting as negative and so as
  // control characters where char is signed.
  for (char c : directory)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return "may not hold control characters";
  if (directory.back() == ' ' || directory.front() == ' ') return "may not begin or end with a blank";
  // LinBPQ ends a script path at a blank; a FILE path with "," or "@" is taken for an address.
  if (linbpq && directory.find_first_of(" ,@") != std::string::npos)
    return "may not hold a blank, \",\" or \"@\" for LinBPQ (its connect script could not name the files)";
  return {};
}

// These paths must stay the same as the import and export lines InitFiles writes to
// kveldor-bpq.conf, or the script and the adapter would use different files.
std::string BpqConnectScript(const InitValues& v) {
  const std::string folder = v.directory + "/" + kHandOverFolder + "/";
  return "IMPORT " + folder + kImportName + " DELETE|FILE " + folder + kExportName;
}

// Works on its own copy. The directory keeps its case, since paths may differ by case alone.
InitValues Normalized(InitValues values) {
  values.bbs_call = UpperCase(values.bbs_call);
  values.server_call = UpperCase(values.server_call);
  values.forward_to = UpperCase(values.forward_to);
  return values;
}

std::vector<InitFile> InitFiles(const InitValues& v) {
  const std::string forward_bbs = v.forward_to.substr(v.forward_to.find('@') + 1);
  std::vector<InitFile> files;
  // Work path: a lone blank, the working directory itself.
  files.push_back({"KVELDOR.CFG", CrLfLines({v.bbs_call, v.server_call, " ", std::string(kWhitePagesFolder) + "/", "-",
                                             v.forward_to, "?", "WP REQUEST"})});
  // The list ends in CR LF and the extra LF follows it, so dropping the last byte leaves the final
  // line ending whole.
  files.push_back({"KVELDOR.REP", CrLfLines({v.bbs_call + " white pages server", "",
                                             "Send a private message to " + v.server_call + " @ " + v.bbs_call + ".",
                                             "  Subject: a call sign, e.g. W1AW         one call",
                                             "  Subject: several calls, e.g. W1AW N0CALL  up to nine calls",
                                             "  Subject: WP, body one call per line      up to 25 calls",
                                             "  Subject: I or INFO                       this text", "",
                                             "Calls not on file here are asked for at " + forward_bbs + ".", "",
                                             "Where the data comes from:",
                                             "  White pages: the mail this BBS and its neighbours carry.",
                                             "  Callbook, where the sysop has installed one: US licences from the",
                                             "    FCC's licence database (public data of the US government); Canadian",
                                             "    stations from ISED Canada's amateur list, reproduced with",
                                             "    attribution to ISED, not for commercial use.",
                                             "  Country and zones, where shown: the cty.dat country file",
                                             "    (Debian's hamradio-files, MIT licence)."}) +
                                      // The server sends the text less its last byte: this LF.
                                      "\n"});
  files.push_back({"KVELDOR.TRL", CrLfLines({"73 de the " + v.bbs_call + " sysop - send Subject: INFO to " +
                                             v.server_call + " for help with the white pages"})});
  files.push_back(
      {"ROTATE.TRL", CrLfLines({" 1    ", "Tip: put several calls in the subject, or one call per line in the body.",
                                "Tip: the white pages learn your home BBS from the mail you send.",
                                "Tip: send Subject: I for the information text."})});
  // Only one adapter file is written: this branch returns before the FBB one is reached. Both
  // adapter files end their lines in a bare LF, unlike the CR LF files above.
  if (v.linbpq) {
    const std::string folder = v.directory + "/" + kHandOverFolder + "/";
    files.push_back(
        {"kveldor-bpq.conf", "# kveldor-bpq.conf for " + v.server_call + " at " + v.bbs_call +
                                 ", written by kveldor-init.\n"
                                 "# The Kveldor working directory: KVELDOR.CFG, the white pages, the logs.\n"
                                 "dir = " +
                                 v.directory +
                                 "\n"
                                 "# The paths of the pseudo-BBS's connect script in linmail.cfg:\n"
                                 "#   ConnectScript = \"" +
                                 BpqConnectScript(v) +
                                 "\";\n"
                                 "export = " +
                                 folder + kExportName +
                                 "\n"
                                 "import = " +
                                 folder + kImportName +
                                 "\n"
                                 "# The pseudo-BBS's call; an --event run acts only on messages to it.\n"
                                 "server = " +
                                 v.server_call +
                                 "\n"
                                 "# Who gets the activity log from --deliver-log (default: " +
                                 v.bbs_call +
                                 ").\n"
                                 "#sysop = YOURCALL\n"
                                 "# The SAM callbook for the resident driver (optional; $SAMAPI_DB wins).\n"
                                 "#callbook = " +
                                 v.directory + "/CALLBOOK.DB\n"});
    return files;
  }
  // The callbook line starts with "#", so it stays a comment until the sysop removes the mark.
  files.push_back({"kveldor-fbb.conf", "# kveldor-fbb.conf for " + v.server_call + " at " + v.bbs_call +
                                           ", written by kveldor-init.\n"
                                           "# The Kveldor working directory: KVELDOR.CFG, the white pages, the logs.\n"
                                           "dir = " +
                                           v.directory +
                                           "\n"
                                           "# The SAM callbook for the resident driver (optional; $SAMAPI_DB wins).\n"
                                           "#callbook = " +
                                           v.directory + "/CALLBOOK.DB\n"});
  return files;
}

}  // namespace kveldor::init
