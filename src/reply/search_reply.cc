/*
 * Answers a mail message that carries one white-pages search a line. ComposeSearchReply first
 * gathers the search lines from the request file, then parses each with ParseSearchLine, runs it
 * through a shared WpSearch and adds the matches' sections and a closing line to request.Reply. A
 * line that is not understood or cannot be searched gets its own explanation, and the next line is
 * still tried. The requester reads a general reason, while the console gets the detailed one.
 */
#include "reply/search_reply.h"

#include <algorithm>
#include <memory>

#include "common/message_format.h"
#include "common/text.h"
#include "platform/error.h"
#include "whitepages/report_sections.h"
#include "whitepages/search_keys.h"

namespace kveldor {
namespace {

constexpr size_t kLongestValue = 40;
constexpr size_t kLongestPlace = 60;
constexpr size_t kLongestEcho = 40;
constexpr size_t kFilesNamed = 10;
constexpr size_t kMinCallCharacters = 4;

// Gives back the word ParseSearchLine accepts for the field, so the reply repeats the search in a
// form that can be sent again.
const char* FieldWord(SearchField field) {
  switch (field) {
    case SearchField::kCall: return "CALL";
    case SearchField::kName: return "NAME";
    case SearchField::kQth: return "QTH";
    case SearchField::kZip: return "ZIP";
    case SearchField::kHome: return "HOME";
  }
  return "";
}

std::string HowToAsk(SearchMode mode) {
  if (mode == SearchMode::kCalls)
    return "Ask one search a line: CALL W1AB* (at least four characters besides * and ?); only calls are searched "
           "here";
  return "Ask one search a line: CALL W1AB* (at least four characters besides * and ?), NAME Smith, QTH Boston, "
         "ZIP 02134 or HOME N9ZZZ";
}

// The cast matters where char is signed: bytes from 0x80 up would be negative there, compare below
// the blank and be refused.
bool Printable(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; });
}

// The line as the requester wrote it, on one line and cut short.
std::string Echo(const std::string& line) {
  // Trimming comes before the cut, so leading blanks do not use up the 40 characters.
  std::string echo = TrimBlanks(line).substr(0, kLongestEcho);
  for (char& c : echo)
    if (static_cast<unsigned char>(c) < ' ') c = ' ';
  return echo;
}

// Expects upper case, as lower-case letters are refused. Wildcards do not count towards the
// minimum: "W1A*" has three characters and fails, "W1AB*" has four and passes. They do count
// towards the length limit.
bool IsCallPattern(const std::string& value) {
  size_t characters = 0;
  for (char c : value) {
    if (c == '*' || c == '?') continue;
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-')) return false;
    ++characters;
  }
  return characters >= kMinCallCharacters && value.size() <= kLongestValue;
}

std::string Plural(uint64_t n) { return std::to_string(n) + (n == 1 ? " match" : " matches"); }

// The closing line of one search: how many matched, how many more there were,
// and which white-pages files were searched only as far as the index knows.
std::string ClosingLine(const WpSearch& search, const std::string& what, const SearchFound& found) {
  std::string line;
  const uint64_t shown = found.shown.size();
  // The subtraction is reached only when total exceeds shown, so it cannot wrap. With 40 matches
  // and 25 shown the line reads "25 of 40 matches for NAME SMITH shown, 15 more: ...".
  if (found.total == 0) line = "No match for " + what;
  else if (found.total <= shown) line = Plural(found.total) + " for " + what;
  else
    line = std::to_string(shown) + " of " + Plural(found.total) + " for " + what + " shown, " +
           std::to_string(found.total - shown) + " more: ask more narrowly to see them";
  const std::vector<std::string>& unknown = search.unknown_files();
  // This wording covers the white pages as a whole, so it takes the place of the list of files. Of
  // twelve unknown files, ten are named and "and 2 more files" follows.
  if (search.not_listed()) {
    line += "; the white pages were searched up to " + search.IndexDate();
  } else if (!unknown.empty()) {
    line += "; ";
    for (size_t i = 0; i < unknown.size() && i < kFilesNamed; ++i) line += (i ? ", " : "") + unknown[i];
    if (unknown.size() > kFilesNamed) line += " and " + std::to_string(unknown.size() - kFilesNamed) + " more files";
    line += " searched up to " + search.IndexDate();
  }
  return BlankLineEnds(line);
}

// Each match's section, as a lookup of its call shows it.
void AddSections(Run& run, const SearchFound& found, std::string& answer) {
  for (const WpRecord& record : found.shown) {
    std::string call = record.Call;
    SamAnswer sam;
    // The try sits inside the loop so that a failed callbook query costs one section its callbook
    // data and not the remaining matches their sections.
    try {
      SamQuery(run, call, sam);
    } catch (const KveldorError&) {
      sam = SamAnswer{};  // without the callbook's data, as a lookup whose callbook failed
    }
    std::string section;
    bool two_column = false;
    FoundSection(std::string(), std::string(), record, call, sam, section, two_column);
    answer += section;
    answer += kCrLf;
  }
}

}  // namespace

bool IsSearchRequest(const Run& run, const RequestMessage& message) {
  // The comparison is exact and includes the trailing blank; a subject held without it would not
  // be taken as a search.
  return run.Options.Search != SearchMode::kOff && message.Subject == "SEARCH ";
}

// The line must already be upper case, because the field words are compared as they stand. On
// false, query may be partly filled, so callers may use it only after true.
bool ParseSearchLine(const std::string& line, SearchMode mode, SearchQuery& query) {
  const std::string text = TrimBlanks(line);
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return false;
  const std::string word = text.substr(0, blank);
  const std::string value = TrimBlanks(text.substr(blank + 1));
  if (value.empty() || !Printable(value)) return false;
  const bool one_word = value.find(' ') == std::string::npos;
  query.value = value;
  if (word == "CALL") {
    query.field = SearchField::kCall;
    return one_word && IsCallPattern(value);
  }
  // CALL has been dealt with above, so a calls-only mode refuses all other words here.
  if (mode != SearchMode::kOn) return false;
  if (word == "NAME" || word == "ZIP") {
    query.field = word == "NAME" ? SearchField::kName : SearchField::kZip;
    return one_word && value.size() <= kLongestValue;
  }
  if (word == "HOME") {
    query.field = SearchField::kHome;
    // Only the key is searched: "N9ZZZ.#IL.USA.NA" becomes "N9ZZZ", and ".USA" leaves nothing and
    // is refused. The length limit applies to the value as written.
    query.value = HomeKey(value);
    return one_word && !query.value.empty() && value.size() <= kLongestValue;
  }
  if (word == "QTH") {
    query.field = SearchField::kQth;
    // The words are joined again with single blanks, so "ST. LOUIS, MO" is searched and echoed as
    // "ST LOUIS MO". A value of punctuation alone yields no words.
    const std::vector<std::string> words = PlaceWords(value);
    if (words.empty() || value.size() > kLongestPlace) return false;
    query.value.clear();
    for (const std::string& w : words) query.value += (query.value.empty() ? "" : " ") + w;
    return true;
  }
  return false;
}

void ComposeSearchReply(Run& run, RequestContext& request, std::string& line) {
  const RequestMessage& message = request.Message;
  std::vector<std::string> lines;
  bool more = false;
  TextReader& in = *run.RequestFile;
  // The line in hand is the body's first; blank lines and routing lines are
  // passed over, and the lines after the last one answered stay unread.
  for (bool first = true;; first = false) {
    if (!first) {
      if (in.AtEnd()) break;
      line = in.ReadLine();
    }
    if (IsScannerEndLine(line)) break;
    if (StartsWith(line, "R:") || TrimBlanks(line).empty()) continue;
    // Tested after blank and routing lines are skipped, so more is set only when an eleventh
    // search line really exists.
    if (static_cast<int>(lines.size()) == kMaxSearchLines) {
      more = true;
      break;
    }
    lines.push_back(UpperCase(line));
  }

  std::string& reply = request.Reply;
  OpenForAppend(run, run.Values.ReplyFileName);
  AddReplyLine(reply, MessageHead(message.SenderAddress, run.Settings.ReplyFrom));
  if (lines.empty()) {
    request.Status = RequestStatus::kNoRequestsFound;
    AddReplyLine(reply, "No requests found > " + message.Subject);
    AddReplyLine(reply, "Unable to find any requests");
    AddReplyLine(reply, HowToAsk(run.Options.Search));
    AddReplyLine(reply, "");
    return;
  }
  AddReplyLine(reply, "Accepted > Wpage search");
  AddReplyLine(reply, "Hello " + message.GreetingName + ", the Wpage data you requested is\r\n");

  std::unique_ptr<WpSearch> search;
  bool told = false;  // the sysop hears of an index that cannot be used once a reply
  auto tell = [&](const std::string& why) {
    if (told) return;
    told = true;
    run.Platform.console.PrintError("kveldor: search index \"" + BlankLineEnds(run.Settings.WpPath) +
                                    "SEARCH.IDX\": " + why);
  };
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string number = "Search #" + std::to_string(k + 1);
    SearchQuery query;
    if (!ParseSearchLine(lines[k], run.Options.Search, query)) {
      AddReplyLine(reply, number + " not understood: " + Echo(lines[k]));
      AddReplyLine(reply, HowToAsk(run.Options.Search));
      AddReplyLine(reply, "");
      continue;
    }
    const std::string what = std::string(FieldWord(query.field)) + " " + query.value;
    AddReplyLine(reply, number + ": " + what);
    AddReplyLine(reply, "");
    // The index is opened at the first line that parses and shared by the later ones; a message
    // without such a line never opens it.
    if (!search) search = std::make_unique<WpSearch>(run);
    if (!search->usable()) {
      // Depends on the exact wording of problem(): if that text changes, an absent index is
      // reported as an unreadable one.
      const bool absent = search->problem() == "not found";
      tell(absent ? "not found (kveldor-wp index builds it)" : search->problem());
      AddReplyLine(reply, absent ? "Not searched: this BBS keeps no search index yet"
                                 : "Not searched: the search index cannot be read");
      AddReplyLine(reply, "");
      continue;
    }
    SearchFound found;
    try {
      // Find gets the limit on matches to show, while found.total may be larger; ClosingLine
      // reports the difference.
      search->Find(query, kMaxSearchMatches, found);
    } catch (const KveldorError& e) {
      tell(e.number() == err::kBadRecordNumber ? "does not hold together"
                                               : "error " + std::to_string(ToInt(e.number())));
      AddReplyLine(reply, "Not searched: the search index cannot be read");
      AddReplyLine(reply, "");
      continue;
    }
    AddSections(run, found, reply);
    AddReplyLine(reply, ClosingLine(*search, what, found));
    AddReplyLine(reply, "");
  }
  if (more)
    AddReplyLine(reply, "Only the first " + std::to_string(kMaxSearchLines) +
                            " search lines were answered: send the others in another message\r\n");
  OpenForAppend(run, run.Values.ReplyFileName);
  // Also set when no line could be understood or searched, since the reply then explains why.
  request.Status = RequestStatus::kOk;
}

}  // namespace kveldor
