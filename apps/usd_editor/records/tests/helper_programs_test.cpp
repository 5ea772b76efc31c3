// The real command-line helpers, run as the editor runs them, against a port
// nobody listens on: every line they print must decode as the editor's
// records.

#include <gtest/gtest.h>

#include "apps/usd_editor/records/helper_lines.hpp"
#include "client/transport/test_support/fake_project_server.hpp"
#include "tools/clients/tests/child_process.hpp"

namespace tovel::editor {
namespace {

using client::testing::ProgramRun;
using client::testing::run_program;

// Text counts as a line only once its newline has arrived: "a\nb" yields just "a". Blank lines are
// kept as empty strings.
std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  // The condition sets end before the body and the step use it; the step then moves start past the
  // newline.
  for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  return lines;
}

std::string closed_address() { return "127.0.0.1:" + std::to_string(transport::testing::closed_port()); }

// Two requests go in, a tab-separated delete and a ping, and each must get its own refused reply.
// The unreachable server is reported in those replies, so the program itself still exits with 0.
TEST(HelperPrograms, EditClientRepliesDecode) {
  const ProgramRun run =
      run_program(TOVEL_EDIT_CLIENT_PROGRAM, {"--stdio", closed_address()}, {"prim\t2\tdelete\t/World/B\nping\n", {}});
  ASSERT_TRUE(run.failure.empty()) << run.failure;
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  for (const std::string& line : lines) {
    const auto reply = decode_record<EditClientResponse>(line);
    EXPECT_FALSE(reply.accepted) << line;
    EXPECT_FALSE(reply.message.empty()) << line;
    // A refusal leaves the list out altogether; an empty list would decode to a value and fail
    // here.
    EXPECT_FALSE(reply.createdPrims.has_value()) << line;
  }
}

// Unlike the edit client above, this program exits with a non-zero status when it cannot connect,
// but it must still print one ack line that decodes.
TEST(HelperPrograms, ToolClientAckLineDecodes) {
  const ProgramRun run =
      run_program(TOVEL_TOOL_CLIENT_PROGRAM, {"--address", closed_address(), "--select", "/World", "--json-lines"});
  ASSERT_TRUE(run.failure.empty()) << run.failure;
  EXPECT_NE(run.exit_status, 0);
  const std::vector<std::string> lines = lines_of(run.out);
  // Has to stop the test on a mismatch, because lines[0] is read next.
  ASSERT_EQ(lines.size(), 1u) << run.out;
  const auto line = decode_record<ToolClientLine>(lines[0]);
  EXPECT_EQ(line.type, "ack");
  EXPECT_EQ(line.revision, 0u);
  // The editor does not act on acknowledgements.
  const ToolLineReaction reaction = reactionToToolLine(lines[0], 0, "editor");
  EXPECT_EQ(reaction.refresh, ScheduledRefresh::none);
  EXPECT_FALSE(reaction.raiseRevisionTo);
}

}  // namespace
}  // namespace tovel::editor
