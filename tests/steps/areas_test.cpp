/*
 * Checks the step that turns the numbered area files, SYSTEM.BBS and SYSTEM1.BBS to SYSTEM99.BBS,
 * into the single text file V11AREAS.INI. The step goes through all the numbers twice, first for
 * the message areas and then for the file areas, and writes a comment block ahead of each group.
 * Tests describe an installation in memory, run the step and compare the complete output, so a
 * change in spacing or order fails them too. Descriptions come from a dir.bbs found through each
 * area's path.
 */
#include <string>
#include <vector>

#include "step_fixture.h"
#include "steps/record_fields.h"

namespace pelk::test {
namespace {

// Both blocks are written even when no area follows, so they frame the expected output throughout.
const char kMsgHead[] = ";\r\n; Message Areas\r\n;\r\n";
const char kFileHead[] = ";\r\n; File Areas\r\n;\r\n";

// Just one separator goes, so a doubled one leaves one behind, and a text that is only a separator
// stays whole.
TEST(TrailingSeparatorTrim, RemovesOneSeparatorFromTextsOfTwoOrMore) {
  struct Case {
    char option;
    const char* text;
    const char* trimmed;
  };
  const Case cases[] = {
      {'/', "C:\\", "C:"},
      {'/', "\\", "\\"},
      {'/', "", ""},
      {'/', "C:\\MSG\\\\", "C:\\MSG\\"},
      {'/', "FILES/", "FILES/"},  // the option character is no separator
      {'/', "C:\\MSG", "C:\\MSG"},
      {'-', "FILES/", "FILES"},
      {'\\', "C:\\MSG\\", "C:\\MSG\\"},
      {'\\', "FILES/", "FILES"},
      {0, "A:", "A:"},  // the colon is no separator
  };
  for (const Case& k : cases) {
    MemoryPlatform mp;
    memory_platform_init(mp);
    mp.option_char = k.option;
    // The text is trimmed in place, so it needs a writable copy. New cases must stay within 15
    // characters to leave room for the terminator, which copy does not write.
    char text[16];
    std::string(k.text).copy(text, sizeof text);
    text[std::string(k.text).size()] = '\0';
    trim_trailing_separator(&mp.base, text);
    EXPECT_STREQ(text, k.trimmed) << k.text << " with option " << k.option;
  }
}

class AreasStep : public StepTest {
 protected:
  // Reads the output under its bare name. Tests that set a prefix have to name the file
  // themselves.
  std::string areas() { return file_bytes(mp, "V11AREAS.INI"); }

  // Every open of an area file, in order.
  std::vector<std::string> area_opens() const {
    std::vector<std::string> opens;
    for (const CallRecord& call : calls_of(rec, CallKind::kOpen, "system"))
      opens.push_back(call.name);
    return opens;
  }
};

TEST_F(AreasStep, WithoutAreaFilesOnlyTheCommentBlocksAreWritten) {
  set_prefix("OUT\\");
  EXPECT_EQ(run(convert_areas), -1);
  EXPECT_EQ(file_bytes(mp, "OUT\\V11AREAS.INI"),
            std::string(kMsgHead) + kFileHead);
  EXPECT_EQ(after_answer(), "\r\n\r\n");
  // The output file is created before the first area file is opened.
  EXPECT_EQ(rec.calls.front(), create_call("OUT\\V11AREAS.INI", 5));

  // A missing number does not end the search: each pass tries all 100 names, which makes 200
  // opens.
  std::vector<std::string> expected;
  for (int pass = 0; pass < 2; ++pass) {
    expected.push_back("system.bbs");
    for (int n = 1; n < 100; ++n)
      expected.push_back("system" + std::to_string(n) + ".bbs");
  }
  EXPECT_EQ(area_opens(), expected);
}

TEST_F(AreasStep, ConvertsAnInstallation) {
  // Areas 5 and 6 each lack one path and so appear in one group only. Area 100 lies past the last
  // number searched. The DIR.BBS of area 6 exists but is empty, which gives an empty description
  // instead of the stock text.
  install(R"(
    area SYSTEM.BBS
      privilege 2
      message-path C:\MAIN\
    end
    area SYSTEM1.BBS
      privilege 4
      message-path MSG1\
      upload-path UP1\
      download-path DL1\
      flags 1
    end
    text MSG1\DIR.BBS
      |News and notices
      |second line, not read
    end
    text DL1\DIR.BBS
      line "Uploads\tand more"
    end
    area SYSTEM5.BBS
      privilege -2
      download-path DL5\
      upload-path DL5
    end
    area SYSTEM6.BBS
      privilege 6
      message-path MSG6\
    end
    text MSG6\DIR.BBS
    end
    area SYSTEM100.BBS
      message-path NEVER\
    end
  )");
  EXPECT_EQ(run(convert_areas), -1);
  // Area 0 gets level 7 whatever its privilege, and area 1 gets the new caller option. Upload and
  // download paths are compared after trimming: UP1 differs from DL1 and adds OverWrite, while DL5
  // with and without its backslash counts as the same.
  EXPECT_EQ(
      areas(),
      std::string(kMsgHead) +
          "MsgArea = C:\\MAIN D=\"No msg area description!\" P=7 O=G)oodBye "
          "; was v11 msg area #0\r\n"
          "MsgArea = MSG1 D=\"News and notices\" P=3 O=NewCaller O=PelkNet "
          "; was v11 msg area #1\r\n"
          "MsgArea = MSG6 D=\"\" P=4 ; was v11 msg area #6\r\n" +
          kFileHead +
          "FileArea = DL1 D=\"Uploads\" P=3 U=\"UP1\" O=OverWrite  "
          "O=Newcaller O=PelkNet ; was v11 file area #1\r\n"
          "FileArea = DL5 D=\"No file area description!\" P=0 U=\"DL5\" "
          "; was v11 file area #5\r\n");
  EXPECT_EQ(after_answer(), "\r\n\r\n");
  // Area files, descriptions and the output must all be closed again.
  EXPECT_EQ(open_handle_count(mp), 0);
}

TEST_F(AreasStep, LevelsFollowTheMappingExceptInAreaZero) {
  // Pairs of stored privilege and written level. Only -2, 0, 2, 4, 6 and 10 have a mapping of
  // their own; other values fall back to 2, including 8, which sits in a gap, and both ends of the
  // 16-bit range.
  const int codes[][2] = {{-2, 0}, {0, 1},  {2, 2},     {4, 3},     {6, 4},
                          {10, 7}, {1, 2},  {3, 2},     {5, 2},     {8, 2},
                          {12, 2}, {-1, 2}, {32767, 2}, {-32768, 2}};
  // By the mapping -2 would give level 0, but area 0 must show 7 in both groups.
  std::string description =
      "area SYSTEM.BBS\n privilege -2\n message-path A\\\n"
      " download-path A\\\nend\n";
  std::string expected_msg =
      "MsgArea = A D=\"No msg area description!\" P=7 O=G)oodBye ; was v11 "
      "msg area #0\r\n";
  // Starts at 2 because area 1 would add its new caller option to the expected line.
  int area = 2;
  for (const auto& code : codes) {
    description += "area SYSTEM" + std::to_string(area) + ".BBS\n privilege " +
                   std::to_string(code[0]) + "\n message-path M\\\nend\n";
    expected_msg += "MsgArea = M D=\"No msg area description!\" P=" +
                    std::to_string(code[1]) + " ; was v11 msg area #" +
                    std::to_string(area) + "\r\n";
    ++area;
  }
  install(description);
  run(convert_areas);
  EXPECT_EQ(areas(), kMsgHead + expected_msg + kFileHead +
                         "FileArea = A D=\"No file area description!\" P=7 ; "
                         "was v11 file area #0\r\n");
}

TEST_F(AreasStep, DescriptionIsTheFirstLineCutAtItsFirstControlCharacter) {
  // A tab, a line end or \x01 ends the description, while \x1A and \x8D are dropped and the text
  // goes on. At most 79 characters are kept. Some literals are split because a following letter
  // such as B or a would be read as part of the hex escape.
  const struct {
    std::string dir_bbs, description;
  } cases[] = {
      {"", ""},
      {"Games\tand more\r\n", "Games"},
      {std::string(100, 'x') + "\r\n", std::string(79, 'x')},
      {"Caf\xE9 \x81\r\n", "Caf\xE9 \x81"},
      {"A\x1A"
       "B\r\n",
       "AB"},
      {"x\x8Dy", "xy"},
      {"Line one\r\nLine two\r\n", "Line one"},
      {"\x01"
       "abc",
       ""},
      {"\x1A", ""},
  };
  for (const auto& k : cases) {
    reset();
    install("area SYSTEM2.BBS\n message-path D\\\nend\n");
    add_file(mp, "D\\dir.bbs", k.dir_bbs);
    run(convert_areas);
    EXPECT_EQ(areas(), kMsgHead +
                           ("MsgArea = D D=\"" + k.description +
                            "\" P=1 ; was v11 msg area #2\r\n") +
                           kFileHead)
        << "DIR.BBS: " << k.dir_bbs;
  }
}

TEST_F(AreasStep, DescriptionFileIsTheStoredPathFollowedByDirBbs) {
  // With the seven characters of dir.bbs these paths make names of 79 and 80 characters. The first
  // is opened, the second is too long.
  const std::string long72 = std::string(71, 'P') + "\\";
  const std::string long73 = std::string(72, 'P') + "\\";
  install(
      "area SYSTEM2.BBS\n message-path C:\\MSG\nend\n"
      "area SYSTEM3.BBS\n message-path " +
      long72 +
      "\nend\n"
      "area SYSTEM4.BBS\n message-path " +
      long73 + "\nend\n");
  // The name is joined to the path before trimming and with no separator added, so a path stored
  // without its backslash gives this run-together name.
  add_file(mp, "C:\\MSGdir.bbs", "Glued on\r\n");
  add_file(mp, long72 + "dir.bbs", "Fits\r\n");
  run(convert_areas);
  // Collected to show that the 80-character name is not even tried; the stock text alone could
  // also mean a file that was not found.
  CallRecords description_opens;
  for (const CallRecord& call : rec.calls)
    if (call.name.find("dir.bbs") != std::string::npos)
      description_opens.push_back(call);
  EXPECT_EQ(description_opens,
            (CallRecords{open_call("C:\\MSGdir.bbs", 0, 6),
                         open_call(long72 + "dir.bbs", 0, 6)}));
  EXPECT_EQ(
      areas(),
      kMsgHead +
          ("MsgArea = C:\\MSG D=\"Glued on\" P=1 ; was v11 msg area #2\r\n"
           "MsgArea = " +
           std::string(71, 'P') +
           " D=\"Fits\" P=1 ; was v11 msg area #3\r\n"
           "MsgArea = " +
           std::string(72, 'P') +
           " D=\"No msg area description!\" P=1 ; was v11 msg area "
           "#4\r\n") +
          kFileHead);
}

TEST_F(AreasStep, UploadPathAndOverWrite) {
  const struct {
    const char* upload;
    const char* tail;
  } cases[] = {
      {"C:\\UP\\", " U=\"C:\\UP\" ; was"},
      {"C:\\UP", " U=\"C:\\UP\" ; was"},
      {"c:\\up\\", " U=\"c:\\up\" O=OverWrite  ; was"},
      {"", " ; was"},
      {"\\", " U=\"\\\" O=OverWrite  ; was"},
  };
  for (const auto& k : cases) {
    reset();
    // The upload line is left out for the empty case, so that the field stays unset.
    install(
        std::string("area SYSTEM2.BBS\n download-path C:\\UP\\\n") +
        (k.upload[0] ? std::string(" upload-path ") + k.upload + "\n" : "") +
        "end\n");
    run(convert_areas);
    EXPECT_EQ(areas(), kMsgHead + std::string(kFileHead) +
                           "FileArea = C:\\UP D=\"No file area description!\" "
                           "P=1" +
                           k.tail + " v11 file area #2\r\n")
        << "upload " << k.upload;
  }
}

TEST_F(AreasStep, OptionCharacterDecidesWhichSlashIsTrimmed) {
  // With / as the option character only the backslash of DL is trimmed. The slashes of FILES/ and
  // UP/ stay.
  install(
      "area SYSTEM2.BBS\n message-path FILES/\n download-path DL\\\n"
      " upload-path UP/\nend\n");
  mp.option_char = '/';
  run(convert_areas);
  EXPECT_EQ(areas(),
            kMsgHead +
                std::string("MsgArea = FILES/ D=\"No msg area description!\" "
                            "P=1 ; was v11 msg area #2\r\n") +
                kFileHead +
                "FileArea = DL D=\"No file area description!\" P=1 "
                "U=\"UP/\" O=OverWrite  ; was v11 file area #2\r\n");
}

// Garbage and short area files: paths end at their field, missing bytes
// count as zero, and nothing outside a record or field is touched.
TEST_F(AreasStep, GarbageAndShortRecordsStayInsideTheirFields) {
  // With every byte set, privilege reads as -1 and gives level 2, and the PelkNet flag is on. Both
  // file paths come out equal, so there is no OverWrite.
  add_file(mp, "SYSTEM2.BBS", std::string(212, '\xFF'));
  // The length is given because the text holds zero bytes. Bytes 04 00 are privilege 4, low byte
  // first, which gives level 3; the path AB ends where the file does.
  add_file(mp, "SYSTEM3.BBS",
           std::string("\x00\x00\x04\x00"
                       "AB",
                       6));
  run(convert_areas);
  // No terminator occurs in the garbage, so the message path stops at 119 characters and the
  // download and upload paths at 39.
  const std::string ff119(119, '\xFF');
  const std::string ff39(39, '\xFF');
  EXPECT_EQ(
      areas(),
      kMsgHead +
          ("MsgArea = " + ff119 +
           " D=\"No msg area description!\" P=2 O=PelkNet ; was v11 "
           "msg area #2\r\n"
           "MsgArea = AB D=\"No msg area description!\" P=3 ; was v11 "
           "msg area #3\r\n") +
          kFileHead +
          ("FileArea = " + ff39 + " D=\"No file area description!\" P=2 U=\"" +
           ff39 + "\" O=PelkNet ; was v11 file area #2\r\n"));
}

TEST_F(AreasStep, UnwrittenFileIsReportedOnceBeforeTheClosingLines) {
  install("area SYSTEM1.BBS\n message-path M\\\nend\n");
  set_prefix("OUT\\");
  faults.fail_call = 1;  // the create
  EXPECT_EQ(run(convert_areas), -1);
  EXPECT_EQ(after_answer(), "Can't write OUT\\V11AREAS.INI!\r\n\r\n\r\n");
  EXPECT_FALSE(has_file(mp, "OUT\\V11AREAS.INI"));

  // Clears the injected fault and the prefix; the second message names the file without OUT\.
  reset();
  install("area SYSTEM1.BBS\n message-path M\\\nend\n");
  // Ten bytes are left beyond the 212 of the area file. The create succeeds, but the first comment
  // block no longer fits, so this covers a failed write.
  mp.disk_capacity = 212 + 10;
  EXPECT_EQ(run(convert_areas), -1);
  EXPECT_EQ(after_answer(), "Can't write V11AREAS.INI!\r\n\r\n\r\n");
  // The output handle must be closed after a failed write as well.
  EXPECT_EQ(open_handle_count(mp), 0);
}

}  // namespace
}  // namespace pelk::test
