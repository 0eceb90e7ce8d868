#include "run/import_repair.h"

#include <gtest/gtest.h>

#include "tests/support/test_platform.h"
#include "tests/support/wp_test_support.h"

namespace kveldor {
namespace {

std::string Repaired(const std::string& file) {
  TestPlatform t;
  t.memory_files.SetFile("TOLMA.OUT", file);
  kveldor::Run run(t.platform);
  run.Values.ReplyFileName = "TOLMA.OUT";
  RepairImportTail(run);
  return t.memory_files.Content("TOLMA.OUT");
}

TEST(ImportRepair, CutsOnlyATornMessageOfOurFormAndEndsTheLastLine) {
  const std::string whole = "SP N0CALL < WPSRV\r\nAccepted > W1AW \r\n\r\n/EX\r\n";
  const std::string head_in_body = "SP N0CALL < WPSRV\r\nAccepted > Information\r\nSP is the send command\r\n/EX\r\n";
  struct Case {
    const char* what;
    std::string file;
    std::string repaired;
  };
  const std::vector<Case> cases = {
      {"whole messages stay", whole + head_in_body, whole + head_in_body},
      {"torn after the subject", whole + "SP KB9XYZ < WPSRV\r\nAccepted > K7NOT \r\n", whole},
      {"torn inside a line", whole + "SP KB9XYZ < WPSRV\r\nAcce", whole},
      {"torn between CR and LF", whole + "SP KB9XYZ < WPSRV\r\nAccepted\r", whole},
      {"torn inside the head", whole + "S", whole},
      {"a head cut short before its blank", whole + "SP", whole},
      {"a torn first message", "SP A < B\r\nAccepted\r\n", ""},
      {"cut at the first head after the last end", whole + "SP A < B\r\nSP inside\r\nmore\r\n", whole},
      // The readers end a line at CR LF, LF or CR: these are end lines.
      {"end line without its line end", whole + "SP KB9XYZ < WPSRV\r\n/EX", whole + "SP KB9XYZ < WPSRV\r\n/EX\r\n"},
      {"end line ended by CR alone", "SP A < B\r\n/EX\r", "SP A < B\r\n/EX\r\n"},
      {"end line ended by CR before a torn head", "SP A < B\r\n/EX\rSP C < D\r\n", "SP A < B\r\n/EX\r\n"},
      {"lines ended by LF alone", "SP A < B\nx\n/EX\n", "SP A < B\nx\n/EX\n"},
      // Lines this program never writes are not its torn message.
      {"a tail with a bare CR stays", whole + "SP A < B\rforeign\r\n", whole + "SP A < B\rforeign\r\n"},
      {"a tail with an LF-only line stays", whole + "SP A < B\nforeign\n", whole + "SP A < B\nforeign\n"},
      {"a torn reply with a value that kept its CR", whole + "SP KB9XYZ < WPSRV\r\nCall     = W9AB\r\r\nName", whole},
      {"torn between the kept CR and the line end", whole + "SP KB9XYZ < WPSRV\r\nCall     = W9AB\r\r", whole},
      // The information reply copies the sysop's file as it stands.
      {"a torn information reply with the file's own line ends",
       whole + "SP KB9XYZ < WPSRV\r\nAccepted > Information\r\nHello\r\n\r\nline\nlast.\r\r\n\r\n", whole},
      {"a foreign subject with such line ends stays", whole + "SP A < B\r\nAccepted > W1AW\r\nx\rline\n",
       whole + "SP A < B\r\nAccepted > W1AW\r\nx\rline\n"},
      {"text that is no message stays", "notes of the sysop\r\n", "notes of the sysop\r\n"},
      {"/EX inside a longer line is no end line", "SP A < B\r\nx/EX\r\n", ""},
      // A file ending inside a line gets its line end, so no head is glued on.
      {"unfinished foreign text gets CR LF", whole + "foreign text", whole + "foreign text\r\n"},
      {"a final CR gets its LF", whole + "foreign\r", whole + "foreign\r\n"},
      {"an empty file stays empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Repaired(c.file), c.repaired) << c.what;
}

TEST(ImportRepair, ReadsBackAcrossPiecesOnlyToTheLastEndLine) {
  const std::string whole = "SP N0CALL < WPSRV\r\nAccepted > W1AW \r\n\r\n/EX\r\n";
  std::string many;
  while (many.size() < 300000) many += whole;
  // A torn tail longer than one piece, and an end line split across pieces.
  EXPECT_EQ(Repaired(many + "SP KB9XYZ < WPSRV\r\n" + std::string(70000, 'x') + "\r\n"), many);
  const std::string ended = "SP A < B\r\nyyyy\r\n/EX\r\n";
  const std::string torn = "SP C < D\r\n" + std::string(65531 - 12, 'z') + "\r\n";  // the end line opens the last piece
  EXPECT_EQ(Repaired(ended + torn), ended);
  EXPECT_EQ(Repaired("SP A < B\r\nyyyy" + torn.substr(0, 2) + "/EX\r\n" + torn), "");

  // Only the tail is read: a file of whole messages costs one piece.
  TestPlatform t;
  t.memory_files.SetFile("TOLMA.OUT", many + "SP KB9XYZ < WPSRV\r\n");
  RecordingFileSystem recording(t.memory_files);
  Platform platform{recording, t.screen, t.clock, t.memory, t.environment, t.interrupt};
  kveldor::Run run(platform);
  run.Values.ReplyFileName = "TOLMA.OUT";
  RepairImportTail(run);
  EXPECT_EQ(t.memory_files.Content("TOLMA.OUT"), many);
  EXPECT_LE(recording.raw_bytes_read, 64u * 1024);

  run.Values.ReplyFileName = "NAME.OUT";
  RepairImportTail(run);
  EXPECT_FALSE(t.memory_files.Has("NAME.OUT"));
}

}  // namespace
}  // namespace kveldor
