// The text files copied under their new names.
#include <string>
#include <vector>

#include "step_fixture.h"
#include "test_helpers.h"

namespace pelk::test {
namespace {

const char* const kSources[] = {
    "NEWUSER1.BBS", "NEWUSER2.BBS", "QNEWUSER.BBS", "ANEWUSER.BBS",
    "BULLETIN.BBS", "QUESTION.BBS", "ANSWERS.BBS",  "C.HLP",
    "YELL.BBS",     "WELCOME1.BBS", "WELCOME2.BBS", "NOPWD.BBS",
    "DNLDL.BBS",    "QUOTES.BBS",   "MAILER.LOG",   "SYSOP.LOG",
};
const char* const kDestinations[] = {
    "NEWCLR1.BBS", "NEWCLR2.BBS",  "NEWCLR.QST",   "NEWCLR.ANS",
    "BULLETIN.1",  "MAINSECT.QST", "MAINSECT.ANS", "CHANGE.HLP",
    "PAGE.BBS",    "WELCOME1.BBS", "WELCOME2.BBS", "NOPWD.BBS",
    "DNLDL.BBS",   "QUOTES.BBS",   "PELKNET.LOG",  "PELK.LOG",
};
const char* const kSourceNames[] = {
    "newuser1.bbs", "newuser2.bbs", "qnewuser.bbs", "anewuser.bbs",
    "bulletin.bbs", "question.bbs", "answers.bbs",  "c.hlp",
    "yell.bbs",     "welcome1.bbs", "welcome2.bbs", "nopwd.bbs",
    "dnldl.bbs",    "quotes.bbs",   "mailer.log",   "sysop.log",
};
const char* const kDestinationNames[] = {
    "newclr1.bbs", "newclr2.bbs",  "newclr.qst",   "newclr.ans",
    "bulletin.1",  "mainsect.qst", "mainsect.ans", "change.hlp",
    "page.bbs",    "welcome1.bbs", "welcome2.bbs", "nopwd.bbs",
    "dnldl.bbs",   "quotes.bbs",   "pelknet.log",  "pelk.log",
};
constexpr int kEntries = 16;

bool duplicate(int entry) {
  return entry >= 9 && entry <= 13;
}

std::string content_of(int entry) {
  return std::string("text of ") + kSources[entry] + "\r\n\x1a";
}

std::string notice(int entry, const std::string& prefix) {
  return std::string("Copying ") + kSourceNames[entry] + " to " + prefix +
         kDestinationNames[entry] + ": ";
}

class TextFilesStep : public StepTest {
 protected:
  void add_all_sources() {
    for (int i = 0; i < kEntries; ++i) add_file(mp, kSources[i], content_of(i));
  }
};

TEST_F(TextFilesStep, CopiesEachEntryInOrderWithoutPrefix) {
  add_all_sources();
  run(copy_text_files, "y");
  std::string expected = "\r\n\r\n";
  for (int i = 0; i < kEntries; ++i) {
    if (duplicate(i)) continue;
    expected += notice(i, "") + "complete\r\n";
    EXPECT_EQ(file_bytes(mp, kDestinations[i]), content_of(i));
  }
  EXPECT_EQ(after_answer(), expected);
  for (int i = 0; i < kEntries; ++i)
    EXPECT_EQ(file_bytes(mp, kSources[i]), content_of(i)) << kSources[i];
  EXPECT_EQ(open_handle_count(mp), 0);
}

TEST_F(TextFilesStep, DuplicatesUnchangedFilesUnderAPrefix) {
  add_all_sources();
  set_prefix("V12\\");
  run(copy_text_files, "y");
  std::string expected = "\r\n\r\n";
  for (int i = 0; i < kEntries; ++i) {
    expected += notice(i, "V12\\") + "complete\r\n";
    EXPECT_EQ(file_bytes(mp, std::string("V12\\") + kDestinations[i]),
              content_of(i));
  }
  EXPECT_EQ(after_answer(), expected);
  EXPECT_FALSE(has_file(mp, "V12\\C.HLP"));
}

TEST_F(TextFilesStep, MissingSourcesAreSkipped) {
  add_file(mp, "SYSOP.LOG", "");
  add_file(mp, "PAGE.BBS", "old page");
  run(copy_text_files, "y");
  const std::string out = after_answer();
  EXPECT_EQ(count_of(out, "original doesn't exist, skipping it\r\n"), 10);
  EXPECT_NE(
      out.find(notice(8, "") + "original doesn't exist, skipping it\r\n" +
               notice(14, "") + "original doesn't exist, skipping it\r\n" +
               notice(15, "") + "complete\r\n"),
      std::string::npos);
  EXPECT_TRUE(has_file(mp, "PELK.LOG"));
  EXPECT_EQ(file_bytes(mp, "PELK.LOG"), "");
  EXPECT_EQ(file_bytes(mp, "PAGE.BBS"), "old page");
}

TEST_F(TextFilesStep, CopiesIn10240ByteChunksPastTheBuffers) {
  std::string big;
  for (int i = 0; i < 25000; ++i) big += static_cast<char>(i * 7 + i / 256);
  add_file(mp, "BULLETIN.BBS", big);
  add_file(mp, "YELL.BBS", std::string(10240, 'y'));
  run(copy_text_files, "y");
  EXPECT_EQ(file_bytes(mp, "BULLETIN.1"), big);
  EXPECT_EQ(file_bytes(mp, "PAGE.BBS"), std::string(10240, 'y'));
  // BULLETIN.BBS is handle 5, BULLETIN.1 handle 6; YELL.BBS then PAGE.BBS
  // take the same numbers again.
  const CallRecords io = [&] {
    CallRecords found;
    for (const CallRecord& call : rec.calls)
      if (call.kind == CallKind::kRead || call.kind == CallKind::kWrite)
        found.push_back(call);
    return found;
  }();
  EXPECT_EQ(
      io, (CallRecords{read_call(5, 10240, 10240), write_call(6, 10240, 10240),
                       read_call(5, 10240, 10240), write_call(6, 10240, 10240),
                       read_call(5, 10240, 4520), write_call(6, 4520, 4520),
                       read_call(5, 10240, 0), read_call(5, 10240, 10240),
                       write_call(6, 10240, 10240), read_call(5, 10240, 0)}));
}

TEST_F(TextFilesStep, FailedCreateEndsTheStep) {
  add_all_sources();
  mp.keys = "y\r";
  run_until_exit(mp, [&] { copy_text_files(*c); });
  const uint32_t create = call_number(rec, CallKind::kCreate, "newclr2.bbs");
  reset();
  add_all_sources();
  faults.fail_call = create;
  run(copy_text_files, "y");
  EXPECT_EQ(after_answer(), "\r\n\r\n" + notice(0, "") + "complete\r\n" +
                                notice(1, "") +
                                "can't create the new file?\r\n");
  EXPECT_FALSE(has_file(mp, "NEWCLR.QST"));
  EXPECT_EQ(open_handle_count(mp), 0);
}

TEST_F(TextFilesStep, FullDiskEndsTheStepAndKeepsThePartialCopy) {
  const std::string log(30000, 'L');
  add_file(mp, "MAILER.LOG", log);
  add_file(mp, "SYSOP.LOG", "sysop");
  mp.disk_capacity = 30000 + 5 + 15000;
  run(copy_text_files, "y");
  const std::string out = after_answer();
  EXPECT_NE(out.find(notice(14, "") + "Disk Full!\r\n"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 12), "Disk Full!\r\n");
  EXPECT_EQ(file_bytes(mp, "PELKNET.LOG"), log.substr(0, 15000));
  EXPECT_FALSE(has_file(mp, "PELK.LOG"));
  EXPECT_EQ(open_handle_count(mp), 0);
}

// A small file goes through the slot buffer, so a full disk shows only when
// the copy is closed.
TEST_F(TextFilesStep, FailureAtCloseIsDiskFull) {
  add_file(mp, "MAILER.LOG", std::string(300, 'm'));
  add_file(mp, "SYSOP.LOG", "sysop");
  mp.disk_capacity = 300 + 5 + 100;
  run(copy_text_files, "y");
  const std::string out = after_answer();
  EXPECT_EQ(out.substr(out.size() - notice(14, "").size() - 12),
            notice(14, "") + "Disk Full!\r\n");
  EXPECT_FALSE(has_file(mp, "PELK.LOG"));
}

TEST_F(TextFilesStep, SameFileIsSkippedAndKept) {
  add_all_sources();
  set_prefix(".\\");
  run(copy_text_files, "y");
  const std::string out = after_answer();
  for (int i = 9; i <= 13; ++i) {
    EXPECT_NE(out.find(notice(i, ".\\") + "same file, skipping it\r\n"),
              std::string::npos);
    EXPECT_EQ(file_bytes(mp, kSources[i]), content_of(i));
  }
  EXPECT_NE(out.find(notice(15, ".\\") + "complete\r\n"), std::string::npos);
  EXPECT_TRUE(calls_of(rec, CallKind::kCreate, ".\\welcome").empty());
}

// A host that cannot tell whether two names are one file.
int16_t cannot_tell(Platform*, const char*, const char*) {
  return -1;
}

TEST_F(TextFilesStep, UnsureWhetherDestinationIsTheSourceStopsTheCopies) {
  add_all_sources();
  mp.base.same_file = cannot_tell;
  run(copy_text_files, "y");
  EXPECT_EQ(after_answer(),
            "\r\n\r\n" + notice(0, "") + "can't create the new file?\r\n");
  EXPECT_TRUE(calls_of(rec, CallKind::kCreate).empty());
  EXPECT_EQ(file_bytes(mp, kSources[0]), content_of(0));
  EXPECT_EQ(open_handle_count(mp), 0);
}

TEST_F(TextFilesStep, ExistingDestinationIsReplaced) {
  add_file(mp, "YELL.BBS", "new");
  add_file(mp, "PAGE.BBS", "a much longer old page");
  run(copy_text_files, "y");
  EXPECT_EQ(file_bytes(mp, "PAGE.BBS"), "new");
}

}  // namespace
}  // namespace pelk::test
