// One message of the server's import file in a BBS's import dialect: FBB's
// import file or LinBPQ's. The dialects differ only in what the table names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kveldor::tools {

struct ImportDialect {
  const char* bbs;      // the BBS's name, for the reasons given
  const char* refuses;  // what the BBS does to a field too long: "takes no", "would cut the"
  // The BBS takes addressees and senders up to this long, routes up to longest_route.
  size_t longest_call;
  size_t longest_route;
  // Written before the head line ("#" makes FBB take the message as from the BBS itself).
  const char* before_head;
  // Between the addressee and its route.
  const char* route_mark;
  // Whether a BID of the server's own head stays (FBB), or every message
  // gets the BID given (LinBPQ: its BIDs are made from the request, so
  // a reply made again carries the same one).
  bool keeps_servers_bid;
  // Whether the subject line goes as it stands (FBB reads it as the subject
  // whatever it holds) or is indented like a body line the BBS would take
  // for its end line (LinBPQ ends a message there).
  bool subject_as_is;
  // The lines the BBS ends a message at.
  bool (*is_end_line)(std::string_view line);
};

// The message lines (a head, the subject, the body, the end line) as the BBS
// imports them: before_head, the head "S<type> TO[ROUTE_MARK ROUTE] < FROM
// [$BID]" with bid as its BID (see keeps_servers_bid; a bare "$" is dropped),
// a route longer than the BBS takes cut back to its first part, the BBS's
// call; body lines the BBS would take as the end line indented by one blank;
// Ctrl-Z bytes dropped; always a subject line; "/EX"; CR LF line ends. false
// when the BBS would refuse or cut the head whatever is done (addressee or
// sender longer than longest_call, or missing); reason then says why.
bool ImportMessage(const ImportDialect& dialect, const std::vector<std::string>& lines, const std::string& bid,
                   std::string& text, std::string& reason);

}  // namespace kveldor::tools
