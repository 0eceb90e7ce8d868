#include "state/setup_file.h"

#include "common/text.h"

namespace kveldor {

bool ReadSetupFile(TextReader& in, Settings& s) {
  std::string* plain[] = {&s.BbsCall,    &s.ReplyFrom, &s.WorkPath,        &s.WpPath,
                          &s.WpFileMode, &s.ForwardTo, &s.ForwardLineTail, &s.ForwardSubject};
  for (std::string* setting : plain) {
    std::string line;
    do {
      if (in.AtEnd()) return false;
      line = in.ReadLine();
    } while (line.empty());
    if (setting == &s.WpFileMode) {
      // One character: the last of the line, so a line ending in a blank gives a blank.
      *setting = UpperCase(line.substr(line.size() - 1));
    } else {
      *setting = TrimBlanks(UpperCase(line));
    }
  }
  s.WpEnabled = s.WpPath == "NO" ? 0 : 1;
  return true;
}

}  // namespace kveldor
