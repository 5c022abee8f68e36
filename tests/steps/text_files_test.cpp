// The text files copied under their new names.
#include <string>
#include <vector>

#include "step_fixture.h"
#include "test_helpers.h"

namespace pelk::test {
namespace {

// The copy table as the step must follow it, in its order: the stored names,
// the names the step prints, and whether the entry is copied only into
// another directory (its name does not change).
struct Entry {
  const char* source;
  const char* destination;
  // Lower-case forms, as the notices print them; the in-memory platform finds a file under either
  // case.
  const char* source_name;
  const char* destination_name;
  // True for five entries. Without a prefix they would be copied onto themselves, so the step
  // passes over them without a notice.
  bool duplicate;
};
// The tests build the expected output by walking this table, so its order is part of what they
// check. Eleven of the sixteen entries change their name.
const Entry kEntries[] = {
    {"NEWUSER1.BBS", "NEWCLR1.BBS", "newuser1.bbs", "newclr1.bbs", false},
    {"NEWUSER2.BBS", "NEWCLR2.BBS", "newuser2.bbs", "newclr2.bbs", false},
    {"QNEWUSER.BBS", "NEWCLR.QST", "qnewuser.bbs", "newclr.qst", false},
    {"ANEWUSER.BBS", "NEWCLR.ANS", "anewuser.bbs", "newclr.ans", false},
    {"BULLETIN.BBS", "BULLETIN.1", "bulletin.bbs", "bulletin.1", false},
    {"QUESTION.BBS", "MAINSECT.QST", "question.bbs", "mainsect.qst", false},
    {"ANSWERS.BBS", "MAINSECT.ANS", "answers.bbs", "mainsect.ans", false},
    {"C.HLP", "CHANGE.HLP", "c.hlp", "change.hlp", false},
    {"YELL.BBS", "PAGE.BBS", "yell.bbs", "page.bbs", false},
    {"WELCOME1.BBS", "WELCOME1.BBS", "welcome1.bbs", "welcome1.bbs", true},
    {"WELCOME2.BBS", "WELCOME2.BBS", "welcome2.bbs", "welcome2.bbs", true},
    {"NOPWD.BBS", "NOPWD.BBS", "nopwd.bbs", "nopwd.bbs", true},
    {"DNLDL.BBS", "DNLDL.BBS", "dnldl.bbs", "dnldl.bbs", true},
    {"QUOTES.BBS", "QUOTES.BBS", "quotes.bbs", "quotes.bbs", true},
    {"MAILER.LOG", "PELKNET.LOG", "mailer.log", "pelknet.log", false},
    {"SYSOP.LOG", "PELK.LOG", "sysop.log", "pelk.log", false},
};

// The entry of a source.
const Entry& entry(const std::string& source) {
  for (const Entry& e : kEntries)
    if (source == e.source) return e;
  // ADD_FAILURE lets the test run on, so a reference to some entry still has to be returned.
  ADD_FAILURE() << source << " is no entry";
  return kEntries[0];
}

// Each source gets its own text, so a copy made from the wrong source shows. The closing 0x1A must
// come through like the other bytes.
std::string content_of(const Entry& e) {
  return std::string("text of ") + e.source + "\r\n\x1a";
}

std::string notice(const Entry& e, const std::string& prefix) {
  return std::string("Copying ") + e.source_name + " to " + prefix +
         e.destination_name + ": ";
}

class TextFilesStep : public StepTest {
 protected:
  void add_all_sources() {
    for (const Entry& e : kEntries) add_file(mp, e.source, content_of(e));
  }
};

TEST_F(TextFilesStep, CopiesEachEntryInOrderWithoutPrefix) {
  add_all_sources();
  run(copy_text_files, "y");
  std::string expected = "\r\n\r\n";
  for (const Entry& e : kEntries) {
    if (e.duplicate) continue;
    expected += notice(e, "") + "complete\r\n";
    EXPECT_EQ(file_bytes(mp, e.destination), content_of(e));
  }
  EXPECT_EQ(after_answer(), expected);
  for (const Entry& e : kEntries)
    EXPECT_EQ(file_bytes(mp, e.source), content_of(e)) << e.source;
  EXPECT_EQ(open_handle_count(mp), 0);
}

TEST_F(TextFilesStep, DuplicatesUnchangedFilesUnderAPrefix) {
  add_all_sources();
  set_prefix("V12\\");
  run(copy_text_files, "y");
  std::string expected = "\r\n\r\n";
  for (const Entry& e : kEntries) {
    expected += notice(e, "V12\\") + "complete\r\n";
    EXPECT_EQ(file_bytes(mp, std::string("V12\\") + e.destination),
              content_of(e));
  }
  EXPECT_EQ(after_answer(), expected);
  // C.HLP changes its name, so under the prefix it exists as CHANGE.HLP and not also under the old
  // one.
  EXPECT_FALSE(has_file(mp, "V12\\C.HLP"));
}

TEST_F(TextFilesStep, MissingSourcesAreSkipped) {
  add_file(mp, "SYSOP.LOG", "");
  add_file(mp, "PAGE.BBS", "old page");
  run(copy_text_files, "y");
  const std::string out = after_answer();
  // Eleven entries are tried without a prefix and only SYSOP.LOG has a source, which leaves ten.
  EXPECT_EQ(count_of(out, "original doesn't exist, skipping it\r\n"), 10);
  // YELL.BBS and MAILER.LOG follow each other directly here, because the five duplicates between
  // them in the table print nothing. An empty source still counts as copied.
  EXPECT_NE(out.find(notice(entry("YELL.BBS"), "") +
                     "original doesn't exist, skipping it\r\n" +
                     notice(entry("MAILER.LOG"), "") +
                     "original doesn't exist, skipping it\r\n" +
                     notice(entry("SYSOP.LOG"), "") + "complete\r\n"),
            std::string::npos);
  EXPECT_TRUE(has_file(mp, "PELK.LOG"));
  EXPECT_EQ(file_bytes(mp, "PELK.LOG"), "");
  // The missing YELL.BBS is noticed before its destination is created, so the old PAGE.BBS keeps
  // its contents.
  EXPECT_EQ(file_bytes(mp, "PAGE.BBS"), "old page");
}

TEST_F(TextFilesStep, CopiesIn10240ByteChunksPastTheBuffers) {
  std::string big;
  // Adding i / 256 shifts the pattern from one 256-byte block to the next, so a chunk that is
  // lost, repeated or out of order changes the result.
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
  // 25000 bytes go as 10240 + 10240 + 4520. A copy ends on a read of 0, not on a short one, so the
  // 4520 bytes are followed by one more read, and a file of exactly 10240 bytes takes two reads
  // and one write.
  EXPECT_EQ(
      io, (CallRecords{read_call(5, 10240, 10240), write_call(6, 10240, 10240),
                       read_call(5, 10240, 10240), write_call(6, 10240, 10240),
                       read_call(5, 10240, 4520), write_call(6, 4520, 4520),
                       read_call(5, 10240, 0), read_call(5, 10240, 10240),
                       write_call(6, 10240, 10240), read_call(5, 10240, 0)}));
}

TEST_F(TextFilesStep, FailedCreateEndsTheStep) {
  add_all_sources();
  // An undisturbed first run finds the number of the call to fail, so the test need not know how
  // many calls come before it.
  mp.keys = "y\r";
  run_until_exit(mp, [&] { copy_text_files(*c); });
  const uint32_t create = call_number(rec, CallKind::kCreate, "newclr2.bbs");
  reset();
  add_all_sources();
  faults.fail_call = create;
  run(copy_text_files, "y");
  EXPECT_EQ(after_answer(), "\r\n\r\n" + notice(entry("NEWUSER1.BBS"), "") +
                                "complete\r\n" +
                                notice(entry("NEWUSER2.BBS"), "") +
                                "can't create the new file?\r\n");
  EXPECT_FALSE(has_file(mp, "NEWCLR.QST"));
  EXPECT_EQ(open_handle_count(mp), 0);
}

TEST_F(TextFilesStep, FullDiskEndsTheStepAndKeepsThePartialCopy) {
  const std::string log(30000, 'L');
  add_file(mp, "MAILER.LOG", log);
  add_file(mp, "SYSOP.LOG", "sysop");
  // The two sources use 30005 bytes, leaving 15000 for copies: the first chunk of 10240 fits and
  // of the second only 4760 bytes get in.
  mp.disk_capacity = 30000 + 5 + 15000;
  run(copy_text_files, "y");
  const std::string out = after_answer();
  EXPECT_NE(out.find(notice(entry("MAILER.LOG"), "") + "Disk Full!\r\n"),
            std::string::npos);
  // The 12 characters are the message with its line end; nothing may follow it, so SYSOP.LOG is
  // not even announced.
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
  const std::string mailer = notice(entry("MAILER.LOG"), "");
  // Comparing the notice together with the message shows that the copy was not called complete
  // before its close failed.
  EXPECT_EQ(out.substr(out.size() - mailer.size() - 12),
            mailer + "Disk Full!\r\n");
  EXPECT_FALSE(has_file(mp, "PELK.LOG"));
}

TEST_F(TextFilesStep, SameFileIsSkippedAndKept) {
  add_all_sources();
  // With this prefix an unchanged name leads back to the source itself, and creating it would
  // empty the file. Renamed entries are still copied.
  set_prefix(".\\");
  run(copy_text_files, "y");
  const std::string out = after_answer();
  for (const Entry& e : kEntries) {
    if (!e.duplicate) continue;
    EXPECT_NE(out.find(notice(e, ".\\") + "same file, skipping it\r\n"),
              std::string::npos);
    EXPECT_EQ(file_bytes(mp, e.source), content_of(e));
  }
  EXPECT_NE(out.find(notice(entry("SYSOP.LOG"), ".\\") + "complete\r\n"),
            std::string::npos);
  // Equal contents could also come from a file rewritten with its own bytes, so the test asks that
  // no create was tried.
  EXPECT_TRUE(calls_of(rec, CallKind::kCreate, ".\\welcome").empty());
}

// A host that cannot tell whether two names are one file.
int16_t cannot_tell(Platform*, const char*, const char*) {
  // Neither yes nor no: the step has to treat a negative answer as a possible match.
  return -1;
}

TEST_F(TextFilesStep, UnsureWhetherDestinationIsTheSourceStopsTheCopies) {
  add_all_sources();
  // Replaced in the innermost platform, beneath the recorder and the fault injector.
  mp.base.same_file = cannot_tell;
  run(copy_text_files, "y");
  EXPECT_EQ(after_answer(), "\r\n\r\n" + notice(entry("NEWUSER1.BBS"), "") +
                                "can't create the new file?\r\n");
  // The step gives up before the create, which could have emptied the source, and the first entry
  // already ends it.
  EXPECT_TRUE(calls_of(rec, CallKind::kCreate).empty());
  EXPECT_EQ(file_bytes(mp, "NEWUSER1.BBS"), content_of(entry("NEWUSER1.BBS")));
  EXPECT_EQ(open_handle_count(mp), 0);
}

TEST_F(TextFilesStep, ExistingDestinationIsReplaced) {
  add_file(mp, "YELL.BBS", "new");
  // Longer than the new text, so leftover old bytes would show.
  add_file(mp, "PAGE.BBS", "a much longer old page");
  run(copy_text_files, "y");
  EXPECT_EQ(file_bytes(mp, "PAGE.BBS"), "new");
}

}  // namespace
}  // namespace pelk::test
