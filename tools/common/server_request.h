// A BBS's message as the server's request file, for both adapters.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kveldor::tools {

// The head line as the server reads it: what stands before "<", " < ", the
// sender's call, and the words after it, each followed by a blank (the
// server needs one after the call). false when no sender follows the "<" (or
// none is there); error then says why. With bid_is_no_sender a "$BID" word
// right after the "<" is no sender either.
bool ServerHead(const std::string& head, bool bid_is_no_sender, std::string& server_head, std::string& sender,
                std::string& error);

// The server's request: server_head, lines[subject] as the subject (empty
// when there is none), the lines after it up to end as the body, and "/EX",
// every line ended by CR LF and without Ctrl-Z. So that the message stays one
// request whatever its body holds, a body line the server could take for the
// head of a further message (one holding "<" before a call and a blank) has
// its "<" signs turned into "("; with escape_end_lines, a body line the
// server would take as its end line (any line starting "/EX" after blanks)
// gets a second "/" before the "/EX".
std::string ServerRequest(const std::string& server_head, const std::vector<std::string>& lines, size_t subject,
                          size_t end, bool escape_end_lines);

}  // namespace kveldor::tools
