// Between LinBPQ's message files and the server's: LinBPQ's export file (the
// mail for the server's pseudo-BBS, written by a FILE connect script) in, the
// server's request files out; the server's import file in, LinBPQ's import
// file (read by an IMPORT connect script) out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/import_message.h"

namespace kveldor::bpq {

// LinBPQ cuts addressee and sender to this many characters without a word.
inline constexpr size_t kLongestCall = 6;
// ... the route to this many,
inline constexpr size_t kLongestRoute = 40;
// ... and the BID to this many.
inline constexpr size_t kLongestBid = 12;

// A line LinBPQ ends a message at: exactly "/EX" in any case, or one holding
// Ctrl-Z. "/EXIT now" and "/EX " are body lines to LinBPQ.
bool IsBpqEndLine(std::string_view line);

// The messages of an export file, each from its head line (the first line
// that is not blank) up to the line before its end line, lines without line
// ends. Text after the last end line is no whole message (LinBPQ drops it too)
// and goes to unfinished.
struct ExportMessages {
  std::vector<std::vector<std::string>> messages;
  std::vector<std::string> unfinished;
};
void SplitExportFile(std::string_view text, ExportMessages& out);

// One exported message as the server's request file: the head with the blank
// the server needs after the sender's call (and the rest of LinBPQ's head,
// its BID among it), the subject, the body, and "/EX", every line ended by CR
// LF. So that the message stays one request whatever its body holds, a body
// line the server would take as its end line (any line starting "/EX" after
// blanks) gets a second "/" before the "/EX", a body line the server could
// take for the head of a further message has its "<" signs turned into "(",
// and Ctrl-Z bytes are dropped. false when the head names no sender; error
// then says why.
bool ServerRequestFromExport(const std::vector<std::string>& message, std::string& request, std::string& error);

// What tells a request apart from every other: its LinBPQ BID ("$..." in the
// head, upper-cased) when it has one, and the whole request. LinBPQ writes a
// message the same way, BID and R: line alike, when it exports it again, so
// the key, and the BIDs of the replies made from it, are the same for a
// request answered twice; a BID that comes back on another message (a BBS
// whose numbering started again) comes with other text, and so other BIDs.
std::string RequestKey(std::string_view request);

// A hash of text that stays the same from build to build (64-bit FNV-1a).
uint64_t StableHash(std::string_view text);

// The BID of the n-th message (from 0) the server wrote for the request with
// this key: "K", ten base-36 digits of a hash of the key and n as one base-36
// digit; twelve characters, and never one of the BIDs LinBPQ gives its own
// messages (a number, "_" and the BBS's call).
std::string ReplyBid(const std::string& key, size_t n);
// ReplyBid tells this many messages of one key apart.
inline constexpr size_t kRepliesPerKey = 36;

// LinBPQ's import dialect: the head "S<type> TO[ @ ROUTE] < FROM $BID" (any
// BID or bare "$" of the server's head replaced by the BID given, a reply's
// ReplyBid); addressees and senders LinBPQ would not cut, routes too; the
// subject and the body with lines LinBPQ would take as the end line
// indented.
inline constexpr tools::ImportDialect kBpqImport{"LinBPQ", "would cut the", kLongestCall, kLongestRoute, "",
                                                 " @ ",    false,           false,        IsBpqEndLine};

// The TO field (the fifth) of the line LinBPQ gives its MailNewMsg program:
// number, type, status, length, TO, FROM, date, subject. Empty when the line
// has fewer fields.
std::string EventAddressee(std::string_view event_line);

}  // namespace kveldor::bpq
