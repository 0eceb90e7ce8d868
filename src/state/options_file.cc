/*
 * Applies the settings file to an Options object one line at a time. Each line loses its comment
 * and outer blanks, is split at the first equals sign and is matched against a table whose entries
 * convert the value and store it. Lines that cannot be used are reported with their number and
 * reading goes on, while a KveldorError ends the reading with a single message.
 */
#include "state/options_file.h"

#include "common/text.h"
#include "platform/error.h"

namespace kveldor {

namespace {

// A line's key or value as the sysop wrote it, made fit for one line of
// standard error.
std::string Shown(const std::string& text) {
  std::string shown = text.substr(0, 40);
  // The cast keeps bytes from 80h up out of the test: as negative chars they would count as below
  // 32. "\x01key\x7f" is shown as "?key?".
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return shown;
}

// Returns false for an unknown word and leaves flag alone, so an earlier setting survives a bad
// line.
bool OnOff(const std::string& value, bool& flag) {
  const std::string v = UpperCase(value);
  if (v == "ON" || v == "YES" || v == "TRUE" || v == "1") return flag = true, true;
  if (v == "OFF" || v == "NO" || v == "FALSE" || v == "0") return flag = false, true;
  return false;
}

// The keys the file may hold: each takes its value or says it cannot.
struct Key {
  const char* name;
  bool (*set)(const std::string& value, Options& options);
  const char* values;  // what it takes, for the sysop
};
// on, calls (partial calls only) or off.
bool SearchValue(const std::string& value, SearchMode& mode) {
  bool on = false;
  // Tested first because OnOff does not know this word and would refuse it.
  if (UpperCase(value) == "CALLS") mode = SearchMode::kCalls;
  else if (OnOff(value, on)) mode = on ? SearchMode::kOn : SearchMode::kOff;
  else return false;
  return true;
}

// A new setting needs a row here: the name is matched in exact case, and the last text completes
// the "takes" message.
constexpr Key kKeys[] = {
    {"country", [](const std::string& value, Options& o) { return OnOff(value, o.Country); }, "on or off"},
    {"search", [](const std::string& value, Options& o) { return SearchValue(value, o.Search); }, "on, calls or off"},
    {"optout", [](const std::string& value, Options& o) { return OnOff(value, o.OptOut); }, "on or off"},
};

}  // namespace

void ReadOptionsFile(FileSystem& files, Console& console, Options& options) {
  constexpr size_t kLongestLine = 1024;
  // Lines after the thousandth are not read, and no message says so.
  constexpr int kMostLines = 1000;
  auto say = [&](const std::string& what) { console.PrintError(std::string("kveldor: ") + kOptionsFileName + what); };
  try {
    if (!files.Found(kOptionsFileName)) return;
    std::unique_ptr<TextReader> in = files.OpenText(kOptionsFileName);
    in->LimitLineLength(kLongestLine);
    for (int number = 1; number <= kMostLines && !in->AtEnd(); ++number) {
      std::string line = in->ReadLine();
      const size_t hash = line.find('#');
      // Cut before the equals sign is sought, so a value cannot contain "#" and an "=" inside a
      // comment does not count.
      if (hash != std::string::npos) line.resize(hash);
      line = TrimBlanks(line);
      if (line.empty()) continue;
      const std::string where = " line " + std::to_string(number) + ": ";
      const size_t equals = line.find('=');
      if (equals == std::string::npos) {
        say(where + "no \"key = value\" in \"" + Shown(line) + "\": ignored");
        continue;
      }
      // Only the first equals sign splits: "a = b = c" gives key "a" and value "b = c".
      const std::string key = TrimBlanks(line.substr(0, equals)), value = TrimBlanks(line.substr(equals + 1));
      const Key* known = nullptr;
      for (const Key& k : kKeys)
        if (key == k.name) known = &k;
      if (!known) {
        say(where + "unknown key \"" + Shown(key) + "\": ignored");
      } else if (!known->set(value, options)) {
        // The key goes out without Shown because it equals a table name; the value is still free
        // text.
        say(where + key + " takes " + known->values + ", not \"" + Shown(value) + "\": ignored");
      }
    }
  } catch (const KveldorError& e) {
    say(": cannot be read (error " + std::to_string(ToInt(e.number())) + "): its settings are not used");
  }
}

}  // namespace kveldor
