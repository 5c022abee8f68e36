// The node-number step: MAIL.SYS to setting lines of V11PELK.INI.
#include <string>
#include <vector>

#include "step_fixture.h"
#include "test_helpers.h"

namespace pelk::test {
namespace {

class NodeNumbersStep : public StepTest {
 protected:
  // The length line comes after the fields, so it sets the final file size: 174 is one whole
  // record, 173 cuts it by a byte, and 400 puts further bytes behind it.
  void mail_sys(int node, int net, int alt_node, int alt_net,
                size_t length = 174) {
    install("node MAIL.SYS\n node " + std::to_string(node) + "\n net " +
            std::to_string(net) + "\n alt-node " + std::to_string(alt_node) +
            "\n alt-net " + std::to_string(alt_net) +
            "\nend\nlength MAIL.SYS " + std::to_string(length) + "\n");
  }
};

// The blanks are a fixed count behind the number, not padding to a column, so the remark moves
// right as the number gets longer.
std::string node_lines(int node, int net) {
  return "node " + std::to_string(node) + blanks(14) +
         ";your node number\r\nnet " + std::to_string(net) + blanks(15) +
         ";your net number\r\n";
}
std::string alt_lines(int node, int net) {
  return "alt_node " + std::to_string(node) + blanks(10) +
         ";your alternate node number\r\nalt_net " + std::to_string(net) +
         blanks(11) + ";your alternate net number\r\n";
}

TEST_F(NodeNumbersStep, WritesTheNodeLines) {
  struct Case {
    int node, net, alt_node, alt_net;
    std::string lines;
  };
  // Numbers are taken as signed 16-bit words and negatives become 0: 65535 reads as -1 and 32768
  // as -32768, so both nets come out as 0. The alternate lines depend on the node alone. 12/678
  // beside 12/345 adds none although the nets differ, while 13/345 adds both. An alternate of 0 or
  // -5 beside a node that comes out as 0 adds none either.
  const std::vector<Case> cases = {
      {12, 345, 12, 678, node_lines(12, 345)},
      {12, 345, 13, 345, node_lines(12, 345) + alt_lines(13, 345)},
      {-1, 7, 0, 9, node_lines(0, 7)},
      {0, 65535, -5, 1, node_lines(0, 0)},
      {32767, 32768, 1, -32768, node_lines(32767, 0) + alt_lines(1, 0)},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.node);
    reset();
    mail_sys(tc.node, tc.net, tc.alt_node, tc.alt_net);
    run(convert_node_numbers, "y");
    EXPECT_EQ(file_bytes(mp, "V11PELK.INI"), tc.lines);
    EXPECT_EQ(after_answer(), "\r\n\r\n");
    // The first read asks for 512 bytes and gets the 174 that exist; a count below the record size
    // is how a short file shows itself.
    EXPECT_EQ(calls_of(rec, CallKind::kRead).front(), read_call(5, 512, 174));
  }
}

TEST_F(NodeNumbersStep, BytesBehindTheRecordMakeNoDifference) {
  mail_sys(3, 4, 5, 6, 400);
  // The end-of-file mark stays where it is, and the new lines go behind it.
  add_file(mp, "V11PELK.INI", "cd-bit 8\r\n\x1a");
  run(convert_node_numbers, "y");
  EXPECT_EQ(file_bytes(mp, "V11PELK.INI"),
            "cd-bit 8\r\n\x1a" + node_lines(3, 4) + alt_lines(5, 6));
}

TEST_F(NodeNumbersStep, MissingOrShortMailSys) {
  const std::string damaged = "\"MAIL.SYS\" is missing or damaged\r\n\r\n";
  add_file(mp, "V11PELK.INI", "keep\r\n");
  run(convert_node_numbers, "y");
  EXPECT_EQ(after_answer(), damaged);

  reset();
  add_file(mp, "V11PELK.INI", "keep\r\n");
  // One byte less than a record counts the same as no file at all. The output must then not even
  // be opened, so both spellings of its name are looked for among the calls.
  mail_sys(1, 2, 3, 4, 173);
  run(convert_node_numbers, "y");
  EXPECT_EQ(after_answer(), damaged);
  EXPECT_EQ(file_bytes(mp, "V11PELK.INI"), "keep\r\n");
  EXPECT_TRUE(calls_of(rec, CallKind::kOpen, "V11PELK").empty());
  EXPECT_TRUE(calls_of(rec, CallKind::kOpen, "v11pelk").empty());
  EXPECT_EQ(open_handle_count(mp), 0);
}

TEST_F(NodeNumbersStep, FailedCreateIsReported) {
  mail_sys(1, 2, 3, 4);
  set_prefix("OUT\\");
  // A trial run without faults finds the number of the create call. The second run must repeat the
  // same setup exactly, or that number would point at some other call.
  mp.keys = "y\r";
  run_until_exit(mp, [&] { convert_node_numbers(*c); });
  const uint32_t create =
      call_number(rec, CallKind::kCreate, "OUT\\v11pelk.ini");
  ASSERT_NE(create, 0u);
  reset();
  mail_sys(1, 2, 3, 4);
  set_prefix("OUT\\");
  faults.fail_call = create;
  run(convert_node_numbers, "y");
  // The failure message has its own line end; the two empty lines after it are the ones that also
  // close a successful run.
  EXPECT_EQ(after_answer(), "Can't write OUT\\V11PELK.INI!\r\n\r\n\r\n");
  EXPECT_FALSE(has_file(mp, "OUT\\V11PELK.INI"));
}

}  // namespace
}  // namespace pelk::test
