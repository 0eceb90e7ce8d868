// Between FBB's message forms and the server's: FBB's server request file in,
// the server's request file out; the server's import file in, FBB's import
// file out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/message_format.h"
#include "tools/common/import_message.h"

namespace kveldor::fbb {

// FBB's request file: "SP NAME < SENDER" (nothing after the sender's call), the
// subject, the stored body and a last line "/EX". Gives the one request
// message the server reads: the head with the blank the server needs after the
// call, the subject, the body lines up to FBB's end line, and "/EX", every line
// ended by CR LF. So that the message stays one request whatever its body
// holds, a body line the server could take for the head of a further message
// (one holding "<" before a call and a blank) has its "<" signs turned into
// "(", and Ctrl-Z bytes (which end a file for the server) are dropped. false
// when the file has no head line with a sender; error then says why.
bool ServerRequestFromFbb(std::string_view fbb_request, std::string& request, std::string& sender, std::string& error);

// FBB's import dialect: a "#" line first, so that FBB takes the message as
// coming from the BBS itself; the head without the bare "$" (FBB drops a
// message whose head holds a "$" with no BID after it), and with the BID
// given when the head holds none of its own: FBB drops a message whose BID
// it has seen, so a message handed over twice is taken once (and FBB would
// otherwise make the BID of a forward message from its first routing line,
// the BID of the request it copies); addressees and senders of up to six
// characters, routes of up to 31; the subject as it stands, body lines FBB
// takes as the end line ("/EX" in any case at the start) indented.
// FBB takes addressees, senders and BBS calls of up to this many characters,
inline constexpr size_t kLongestCall = 6;
// ... and routes of up to this many.
inline constexpr size_t kLongestRoute = 31;

inline constexpr tools::ImportDialect kFbbImport{"FBB", "takes no", kLongestCall, kLongestRoute,   "#\r\n",
                                                 "@",   true,       true,         IsScannerEndLine};

// The BID of message `index` (0 to 35) of the server's import file to request number
// `request`: "K", the request number in base 36 (three digits, counting round
// after 46,656 requests, more than the 30,000 BIDs FBB remembers by default),
// the index as one base-36 digit, "_" and the BBS's call (up to six
// characters). At most twelve characters as FBB takes them, never one of the
// BIDs FBB gives its own messages (a number, "_" and the call), and the same
// each time the same request's replies are handed over.
std::string RequestBid(unsigned long request, unsigned index, const std::string& bbs_call);

// The lock file FBB honours for an import file: the same name with its
// extension replaced by (or, without one, extended by) ".lck".
std::string FbbLockName(const std::string& import_path);

}  // namespace kveldor::fbb
