/*
 * Checks how schedule records become text lines, first one record at a time and then as a whole
 * step. The EventLine table builds records in memory and passes them straight to build_event_line,
 * which fixes the wording and the columns. The step tests run convert_scheduled_events on files of
 * the memory platform and cover what a single record cannot show: which records are left out, what
 * an absent or empty input leads to, and how a failed write is reported. The recorded platform
 * calls show the order of the opens and creates.
 */
#include <cstring>
#include <string>

#include "step_fixture.h"
#include "steps/record_builders.h"
#include "steps/record_layouts.h"
#include "support/bytes.h"

namespace pelk::test {
namespace {

struct Event {
  int16_t day, hour, minute, length, state, errorlevel;
  char tag;
};

std::string line_for(const Event& e) {
  uint8_t record[kEventRecordSize];
  memset(record, 0xEE, sizeof record);  // bytes that are not read
  put_le16(record + kEventDayOfs, static_cast<uint16_t>(e.day));
  put_le16(record + kEventHourOfs, static_cast<uint16_t>(e.hour));
  put_le16(record + kEventMinuteOfs, static_cast<uint16_t>(e.minute));
  put_le16(record + kEventLengthOfs, static_cast<uint16_t>(e.length));
  put_le16(record + kEventStateOfs, static_cast<uint16_t>(e.state));
  put_le16(record + kEventErrorlevelOfs, static_cast<uint16_t>(e.errorlevel));
  record[kEventTagOfs] = static_cast<uint8_t>(e.tag);
  char line[kEventLineSize];
  // The buffer holds no zero beforehand, so the text ends properly only if build_event_line writes
  // its own terminator.
  memset(line, 'J', sizeof line);
  if (!build_event_line(record, line)) return "<none>";
  return line;
}

TEST(EventLine, Forms) {
  const struct {
    Event event;
    const char* line;
  } cases[] = {
      {{1, 14, 30, 60, 1, 0, 'A'}, "Mon 14:30   60 PelkNet A "},
      {{1, 14, 30, 60, -1, 0, 'A'}, ";Mon 14:30   60 PelkNet A "},
      {{0, 9, 5, 1, 2, 0, 'B'}, "Sun  9:05    1 PelkNet B "},
      {{6, 0, 0, 1000, 1, 0, 'C'}, "Sat  0:00 1000 PelkNet C "},
      {{7, 23, 59, 12345, 1, 0, 'D'}, "All 23:59 12345 PelkNet D "},
      {{2, 1, 2, 3, 1, 5, 'X'},
       "Tue  1:02    3 Errorlevel  5  ; old Schedule X"},
      {{3, 1, 2, 3, 1, 99, 'Z'},
       "Wed  1:02    3 Errorlevel 99  ; old Schedule Z"},
      {{4, 1, 2, 3, 1, 5, 'Y'},
       "Thu  1:02    3 Page           ; same as before"},
      {{5, 1, 2, 3, 1, 5, 'x'}, "Fri  1:02    3 PelkNet x "},
      {{5, 1, 2, 3, 1, 5, 'y'}, "Fri  1:02    3 PelkNet y "},
      {{5, -1, -5, -30, 1, -7, 'X'},
       "Fri -1:-5  -30 Errorlevel -7  ; old Schedule X"},
      {{5, 1, 2, 3, 1, 0, '\0'}, "Fri  1:02    3 PelkNet  "},
      {{1, 14, 30, 60, 0, 0, 'A'}, "<none>"},
      {{8, 14, 30, 60, 1, 0, 'A'}, "<none>"},
      {{-1, 14, 30, 60, 1, 0, 'A'}, "<none>"},
  };
  for (const auto& k : cases) EXPECT_EQ(line_for(k.event), k.line);
  // Guards the expected text itself: the blank after the tag belongs to the line and is easily
  // lost in editing.
  EXPECT_EQ(std::string("Mon 14:30   60 PelkNet A ").size(), 25u);
}

class ScheduledEventsStep : public StepTest {};

TEST_F(ScheduledEventsStep, MissingSchedFileCreatesNothing) {
  EXPECT_EQ(run(convert_scheduled_events), -1);
  EXPECT_EQ(after_answer(),
            "Can't find SCHED.BBS, skipping this step.\r\n\r\n");
  // The failed open is the only call, so no output file is created for a missing input.
  EXPECT_EQ(rec.calls, CallRecords{open_call("sched.bbs", 0, -1)});
}

TEST_F(ScheduledEventsStep, EmptySchedFileGivesAnEmptyFile) {
  add_file(mp, "SCHED.BBS", "");
  set_prefix("OUT\\");
  run(convert_scheduled_events);
  EXPECT_TRUE(has_file(mp, "OUT\\V11EVENTS.INI"));
  EXPECT_EQ(file_bytes(mp, "OUT\\V11EVENTS.INI"), "");
  EXPECT_EQ(after_answer(), "\r\n\r\n");
  // The create directly follows the open of the input, before it is known whether any event is in
  // use; hence the empty file.
  EXPECT_EQ(rec.calls[1], create_call("OUT\\v11events.ini", 6));
}

// Unused records and days outside the table give no line wherever they
// stand; a tail shorter than a record is ignored.
TEST_F(ScheduledEventsStep, OneLinePerEventInUse) {
  install(R"(
    event SCHED.BBS
      day Mon
      hour 14
      minute 30
      length 60
      state 1
      tag A
    end
    event SCHED.BBS
      day Sun
      hour 3
      state 0
      tag Q
    end
    event SCHED.BBS
      day 9
      state 1
      tag Q
    end
    event SCHED.BBS
      day All
      hour 2
      length 30
      state -1
      errorlevel 5
      tag X
    end
    event SCHED.BBS
      day Sat
      state 1
      tag Y
    end
    length SCHED.BBS 168
  )");
  // Five records of 34 bytes make 170, and the length line cuts them to 168. The last one has a
  // valid day and state, so only its two missing bytes keep it from giving a line.
  ASSERT_EQ(file_bytes(mp, "SCHED.BBS").size(), 4u * 34 + 32);
  EXPECT_EQ(run(convert_scheduled_events), -1);
  EXPECT_EQ(file_bytes(mp, "V11EVENTS.INI"),
            "Mon 14:30   60 PelkNet A \r\n"
            ";All  2:00   30 Errorlevel  5  ; old Schedule X\r\n");
  EXPECT_EQ(after_answer(), "\r\n\r\n");
  EXPECT_EQ(open_handle_count(mp), 0);
}

TEST_F(ScheduledEventsStep, UnwrittenFileIsReportedOnceBeforeTheClosingLines) {
  const std::string events =
      "event SCHED.BBS\n day Mon\n state 1\n tag A\nend\n"
      "event SCHED.BBS\n day Tue\n state 1\n tag A\nend\n";
  install(events);
  faults.fail_call = 2;  // the create, after the open
  EXPECT_EQ(run(convert_scheduled_events), -1);
  ASSERT_EQ(rec.calls[1], create_call("v11events.ini", -1));
  EXPECT_EQ(after_answer(), "Can't write V11EVENTS.INI!\r\n\r\n\r\n");

  reset();
  install(events);
  set_prefix("OUT\\");
  // The two input records take 68 bytes, which leaves 20 for the output, less than one line of 27
  // with its line end. Two lines are lost, but the message comes once.
  mp.disk_capacity = 68 + 20;
  EXPECT_EQ(run(convert_scheduled_events), -1);
  EXPECT_EQ(after_answer(), "Can't write OUT\\V11EVENTS.INI!\r\n\r\n\r\n");
  EXPECT_EQ(open_handle_count(mp), 0);
}

}  // namespace
}  // namespace pelk::test
