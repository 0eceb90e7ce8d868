/*
 * Tests the removal request from its parts up to the whole answer: the sender's call, the queue
 * line, the subject check, and then AnswerOptOutRequest on files in memory. OptOutFixture sets up
 * a run and answers one request, so that a test can compare the reply, the status and the queue's
 * bytes. The last test puts TakenAsideFiles between the run and the memory files, to move the
 * queue away in the middle of a write and show that the line is written again.
 */
#include "reply/optout_request.h"

#include <gtest/gtest.h>

#include "tests/support/test_platform.h"

namespace kveldor {
namespace {

TEST(OwnCallOfTest, OnlyAPlainCallWithItsSsidDropped) {
  struct Case {
    const char* sender;
    const char* call;  // nullptr: refused
  } cases[] = {
      {"N0CALL", "N0CALL"},  {"n0call-15", "N0CALL"}, {"N0CALL-7", "N0CALL"},   {"4X1AB", "4X1AB"},
      {"N0CALL-", nullptr},  {"N0CALL-123", nullptr}, {"N0CALL-A", nullptr},    {"N0CALL/P", nullptr},
      {"../../1", nullptr},  {"..\\W1AW", nullptr},   {"W1AW\t", nullptr},      {"W1\rAW", nullptr},
      {"W1", nullptr},       {"ABCDEFGH12", nullptr}, {"123456", nullptr},      {"NOCALL", nullptr},
      {"W1AW-1-2", nullptr}, {"", nullptr},           {"W1A\xC3\x9C", nullptr},
  };
  for (const Case& c : cases) {
    // A value no case yields, so that a refusal can be seen to leave the caller's string
    // untouched.
    std::string call = "stale";
    ASSERT_EQ(OwnCallOf(c.sender, call), c.call != nullptr) << c.sender;
    EXPECT_EQ(call, c.call ? c.call : "stale") << c.sender;
  }
}

TEST(OptOutQueueLineTest, OneLineWhateverTheHeadHolds) {
  EXPECT_EQ(OptOutQueueLine("N0CALL", "12-22-2026", "13:45:00", "SP WPSRV < N0CALL $1_Q1BBS"),
            "N0CALL 12-22-2026 13:45:00 SP WPSRV < N0CALL $1_Q1BBS\r\n");
  // CR, LF and DEL each become one "?", which keeps the entry on a single line and its length
  // unchanged.
  EXPECT_EQ(OptOutQueueLine("N0CALL", "12-22-2026", "13:45:00", "SP WPSRV < N0CALL\r$1\n\x7F"),
            "N0CALL 12-22-2026 13:45:00 SP WPSRV < N0CALL?$1??\r\n");
  // Of the 300 characters 100 are kept: 13 for the rest of the line and its CR LF, 113 in all.
  EXPECT_EQ(OptOutQueueLine("N0CALL", "d", "t", std::string(300, 'x')).size(),
            std::string("N0CALL d t \r\n").size() + 100);
}

TEST(IsOptOutRequestTest, TheTwoWordsAloneWhenTurnedOn) {
  TestPlatform test;
  kveldor::Run run(test.platform);
  RequestMessage r;
  // Subjects as the reader and the subject scan leave them: upper-cased, trimmed, a blank added.
  for (const char* yes : {"WP REMOVE ", "WP   REMOVE "}) {
    r.Subject = yes;
    // The right words alone are not enough: with the option off the same subject is no removal
    // request.
    run.Options.OptOut = false;
    EXPECT_FALSE(IsOptOutRequest(run, r)) << yes;
    run.Options.OptOut = true;
    EXPECT_TRUE(IsOptOutRequest(run, r)) << yes;
  }
  // Near misses: a longer word, a third word, a missing blank or first word, and a tab, which does
  // not count as a blank.
  for (const char* no : {"WP REMOVEME ", "WP REMOVE PLEASE ", "WPREMOVE ", "REMOVE ", "WP\tREMOVE ", ""}) {
    r.Subject = no;
    EXPECT_FALSE(IsOptOutRequest(run, r)) << no;
  }
}

// One request answered on a run over the given file system.
struct OptOutFixture {
  explicit OptOutFixture(FileSystem* files = nullptr) : test(files), run(test.platform) {
    test.memory_files.AddDirectory("WP");
    run.Settings.BbsCall = "Q1BBS";
    run.Settings.ReplyFrom = "WPSRV";
    run.Settings.WpPath = "WP\\";
    run.Values.ReplyFileName = "TOLMA.OUT";
    run.Options.OptOut = true;
  }
  // Stages a message with a short body, answers it and returns the composed reply. The request
  // lives only inside this call, so its status is copied to the fixture.
  std::string Answer(const std::string& sender, bool routed_elsewhere) {
    test.memory_files.SetFile("TOLMA.IN", "a body line\r\n/EX\r\n");
    run.RequestFile = test.platform.files.OpenText("TOLMA.IN");
    RequestContext request(run.Constants);
    request.Message.HeaderLine = "SP WPSRV < " + sender + " $1_Q1BBS";
    request.Message.SenderCall = request.Message.SenderAddress = request.Message.GreetingName = sender;
    request.Message.Subject = "WP REMOVE ";
    // The body has already been read up to this line; the skipping goes on from here through "a
    // body line" to "/EX".
    request.Message.BodyLine = "first line";
    request.Message.RoutedElsewhere = routed_elsewhere;
    AnswerOptOutRequest(run, request);
    EXPECT_EQ(request.Message.BodyLine, "/EX") << "the body is read up to its end line";
    status = request.Status;
    return request.Reply;
  }
  TestPlatform test;
  // Must stay declared after test: members are built in order of declaration, and the run is
  // constructed from test.platform.
  Run run;
  RequestStatus status = RequestStatus::kOk;
};

constexpr const char* kQueue = "WP\\OPTOUT.Q";
// The SSID is dropped from the call in front but stays in the header line, which is copied as it
// came.
constexpr const char* kQueued = "N0CALL 12-22-2026 13:45:00 SP WPSRV < N0CALL-3 $1_Q1BBS\r\n";

TEST(AnswerOptOutRequestTest, QueuesOnlyWhatThisBbsVouchesFor) {
  struct Case {
    const char* sender;
    bool routed_elsewhere;
    bool wp_enabled;
    bool queued;
    const char* says;
  } cases[] = {
      {"N0CALL-3", false, true, true, "Accepted > Wpage removal"},
      {"N0CALL-3", true, true, false, "through another BBS"},
      {"../N0CALL", false, true, false, "is not a plain call"},
      {"N0CALL-3", false, false, false, "keeps no white pages"},
  };
  for (const Case& c : cases) {
    OptOutFixture f;
    f.run.Settings.WpEnabled = c.wp_enabled ? 1 : 0;
    const std::string reply = f.Answer(c.sender, c.routed_elsewhere);
    EXPECT_NE(reply.find(c.says), std::string::npos) << c.sender << "\n" << reply;
    EXPECT_EQ(f.test.memory_files.Has(kQueue), c.queued) << c.sender;
    EXPECT_EQ(f.status, c.queued ? RequestStatus::kRemovalQueued : RequestStatus::kRemovalRefused) << c.sender;
    // The run learns the queue's name only when something was queued.
    EXPECT_EQ(f.run.Values.OptOutQueueName, c.queued ? kQueue : "") << c.sender;
    if (c.queued) {
      EXPECT_EQ(f.test.memory_files.Content(kQueue), kQueued);
    }
    // What the reply quotes of the sender stays on its line.
    for (size_t at = reply.find('\r'); at != std::string::npos; at = reply.find('\r', at + 1))
      ASSERT_EQ(reply[at + 1], '\n') << reply;
  }
}

// The four starts are no queue, a whole line, a line without its end, and one cut between CR and
// LF.
TEST(AnswerOptOutRequestTest, ATornTailStaysALineOfItsOwn) {
  for (const char* before : {"", "W1AW 12-21-2026 10:00:00 SP WPSRV < W1AW\r\n", "W1A", "W1AW 12-21\r"}) {
    OptOutFixture f;
    // The empty case leaves the file absent, so the queue is created by the request itself.
    if (*before) f.test.memory_files.SetFile(kQueue, before);
    f.Answer("N0CALL-3", false);
    const std::string text = before;
    // Only the missing part of the line end is added: "W1A" gets CR LF, while a tail that already
    // ends in CR gets just LF.
    const std::string ended = text.empty() || text.back() == '\n' ? "" : text.back() == '\r' ? "\n" : "\r\n";
    EXPECT_EQ(f.test.memory_files.Content(kQueue), before + ended + kQueued) << before;
  }
}

// Takes the queue aside (as kveldor-wp does) right after the first write to it.
class TakenAsideFiles : public FileSystem {
 public:
  explicit TakenAsideFiles(MemoryFileSystem& inner) : inner_(inner) {}
  bool Found(const std::string& name) override { return inner_.Found(name); }
  int64_t SizeOf(const std::string& name) override { return inner_.SizeOf(name); }
  std::unique_ptr<TextReader> OpenText(const std::string& name) override { return inner_.OpenText(name); }
  std::unique_ptr<AppendFile> OpenAppend(const std::string& name) override {
    auto file = inner_.OpenAppend(name);
    // Only the first open of the queue is wrapped. The later opens, to compare identities and to
    // write again, must reach the new file undisturbed, or each attempt would lose its file as
    // well.
    if (name != kQueue || taken_) return file;
    taken_ = true;
    return std::make_unique<TakeAside>(std::move(file), inner_);
  }
  std::unique_ptr<RawFile> OpenRaw(const std::string& name, bool writable) override {
    return inner_.OpenRaw(name, writable);
  }
  void Remove(const std::string& name) override { inner_.Remove(name); }
  void Truncate(const std::string& name, uint64_t length) override { inner_.Truncate(name, length); }
  std::unique_ptr<FileLock> TryLock(const std::string& name) override { return inner_.TryLock(name); }

 private:
  class TakeAside : public AppendFile {
   public:
    TakeAside(std::unique_ptr<AppendFile> file, MemoryFileSystem& files) : file_(std::move(file)), files_(files) {}
    uint64_t Write(std::string_view bytes) override {
      // The bytes go in before the file is moved, so the copy set aside holds the line too.
      const uint64_t end = file_->Write(bytes);
      // Copy and removal together act as the rename: the contents live on under another name, and
      // the queue's name is free for a new file.
      files_.SetFile("WP\\OPTOUT.T", files_.Content(kQueue));
      files_.Remove(kQueue);
      return end;
    }
    uint64_t Length() override { return file_->Length(); }
    void Sync() override { file_->Sync(); }
    // Still tells of the file that was written, which no longer matches what the queue's name
    // denotes after the move; that difference triggers the second write.
    FileIdentity Identity() override { return file_->Identity(); }

   private:
    std::unique_ptr<AppendFile> file_;
    MemoryFileSystem& files_;
  };
  MemoryFileSystem& inner_;
  bool taken_ = false;
};

TEST(AnswerOptOutRequestTest, AWriteToAQueueTakenAsideGoesAgainToTheNewOne) {
  OptOutFixture f;  // its memory files stand under the decorator below
  TakenAsideFiles decorated(f.test.memory_files);
  // Only the files are replaced; the screen, clock and other services stay those of the fixture,
  // so the queued date and time are the same.
  Platform platform{decorated, f.test.screen, f.test.clock, f.test.memory, f.test.environment, f.test.interrupt};
  kveldor::Run run(platform);
  run.Settings = f.run.Settings;
  run.Values = f.run.Values;
  run.Options = f.run.Options;
  f.test.memory_files.SetFile("TOLMA.IN", "/EX\r\n");
  // Opened through this platform, since the fixture's own run is used here only for its settings,
  // values and options.
  run.RequestFile = platform.files.OpenText("TOLMA.IN");
  RequestContext request(run.Constants);
  request.Message.HeaderLine = "SP WPSRV < N0CALL-3 $1_Q1BBS";
  request.Message.SenderCall = request.Message.SenderAddress = request.Message.GreetingName = "N0CALL-3";
  // Already the end line, so nothing is read from the message file.
  request.Message.BodyLine = "/EX";
  run.Mark.Valid = true;
  AnswerOptOutRequest(run, request);
  // The line stands in both files. That is harmless, as removing the same call twice changes
  // nothing more.
  EXPECT_EQ(f.test.memory_files.Content("WP\\OPTOUT.T"), kQueued);
  EXPECT_EQ(f.test.memory_files.Content(kQueue), kQueued);
  // Two queue writes and no third: the reply is only composed at this point, and opening its file
  // writes nothing.
  ASSERT_EQ(run.Mark.Writes.size(), 2u) << "both writes belong to the request's take-back";
}

}  // namespace
}  // namespace kveldor
