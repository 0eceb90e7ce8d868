// The first set of files of a Kveldor working directory for one BBS: the
// values kveldor-init is given, their checks, and the texts written from them.
#pragma once

#include <string>
#include <vector>

namespace kveldor::init {

struct InitValues {
  std::string bbs_call;     // this BBS, addressee of the activity log
  std::string server_call;  // the server's name, sender of every reply
  std::string forward_to;   // TO@BBS that forward messages are sent to
  std::string directory;    // the working directory, absolute
  bool linbpq = false;      // for LinBPQ (kveldor-bpq) rather than FBB (kveldor-fbb)
};

// Why a value cannot be used, or empty when it can. Calls are 1 to 6 letters
// and digits (FBB refuses longer senders and addressees); the forward address
// is such a call, "@", and a route: the BBS's call, then hierarchy parts of
// up to 6 letters and digits (each may begin with "#"), joined by dots, at
// most 31 characters. The directory must be absolute and hold no control character
// and no blank at either end, as the adapter's configuration keeps it on one
// line; for LinBPQ no blank, "," or "@" at all, as the paths of its connect
// script hold none.
std::string CallFault(const std::string& call);
std::string ForwardFault(const std::string& address);
std::string DirectoryFault(const std::string& directory, bool linbpq = false);

// Calls and the address as the files hold them: upper case.
InitValues Normalized(InitValues values);

struct InitFile {
  std::string name;  // relative to the working directory
  std::string text;
};

// KVELDOR.CFG, KVELDOR.REP, KVELDOR.TRL, ROTATE.TRL and the adapter's
// configuration (kveldor-fbb.conf, or for LinBPQ kveldor-bpq.conf), in that
// order. The server's files end their lines in CR LF; the adapter's
// configuration, a Linux configuration file, in LF.
std::vector<InitFile> InitFiles(const InitValues& values);

// The white-pages folder that KVELDOR.CFG names.
inline constexpr const char* kWhitePagesFolder = "WP";
// For LinBPQ: the folder of the pseudo-BBS's two files, and the files.
inline constexpr const char* kHandOverFolder = "wpsrv";
inline constexpr const char* kExportName = "bpq-out.txt";
inline constexpr const char* kImportName = "bpq-in.txt";

// The connect script of the server's pseudo-BBS in LinBPQ's linmail.cfg.
std::string BpqConnectScript(const InitValues& values);

}  // namespace kveldor::init
