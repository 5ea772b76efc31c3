// The tool watcher as the editor runs it, against the real project server:
// every line it prints decodes as the editor's records, and the editor reacts
// to another client's selection and to a stage change.

#include <gtest/gtest.h>

#include <csignal>

#include "apps/usd_editor/records/helper_lines.hpp"
#include "server/tests/running_program.hpp"
#include "project/tests/temp_folder.hpp"
#include "server/tests/server_test_support.hpp"
#include "tools/clients/tests/child_process.hpp"

namespace tovel::editor {
namespace {

using client::testing::ProgramRun;
using client::testing::run_program;
using server::testing::RunningProgram;

class HelperServer : public test::TempFolderTest {};

// The steps depend on each other: the server's ready line supplies the address, the watcher starts
// before the colleague acts, and each wait must succeed before its line is decoded.
TEST_F(HelperServer, WatcherLinesDecodeAndDriveTheEditor) {
  const auto package = root_ / "Demo.tovelproject";
  server::testing::make_project(package, "Demo");
  const std::string scene = (package / "Scenes" / "Main.usda").string();
  server::testing::write_entity_scene(scene);

  // Port 0 lets the system pick a free port, so the real address is known only from the line the
  // server prints once it is listening.
  RunningProgram server(TOVEL_PROJECT_SERVER_PROGRAM,
                        {"--address", "127.0.0.1:0", "--projects-root", (root_ / "none").string(), package.string()});
  // Used twice: to recognise the ready line, and by its length to cut the address out of it.
  const std::string prefix = "Project server listening on ";
  const auto ready = server.wait_for_line(prefix);
  ASSERT_TRUE(ready) << server.error_output();
  const std::string address = ready->substr(prefix.size());

  // The watcher's client id is the same "editor" that is passed to reactionToToolLine below, so
  // the colleague's events count as another client's.
  RunningProgram watcher(TOVEL_TOOL_CLIENT_PROGRAM,
                         {"--address", address, "--client-id", "editor", "--scene", scene, "--watch", "--json-lines"});
  const ProgramRun publish = run_program(TOVEL_TOOL_CLIENT_PROGRAM,
                                         {"--address", address, "--client-id", "colleague", "--display-name", "Ada",
                                          "--scene", scene, "--select", "/World/Spinner", "--json-lines"});
  ASSERT_EQ(publish.exit_status, 0) << publish.out << publish.err;
  // Takes the first printed line only; without a newline, substr returns the whole output.
  const auto ack = decode_record<ToolClientLine>(publish.out.substr(0, publish.out.find('\n')));
  EXPECT_EQ(ack.type, "ack");

  // The prefix match relies on type being the first key, written without spaces.
  const auto selection_line = watcher.wait_for_line("{\"type\":\"selection\"");
  ASSERT_TRUE(selection_line) << watcher.error_output();
  const auto selection = decode_record<ToolClientLine>(*selection_line);
  EXPECT_EQ(selection.sourceClientId, "colleague");
  EXPECT_EQ(selection.displayName, "Ada");
  EXPECT_EQ(selection.entityPaths, std::vector<std::string>{"/World/Spinner"});
  EXPECT_TRUE(reactionToToolLine(*selection_line, 1, "editor").updatesRemotePresence);

  // A colleague's edit is a stage change at the next revision.
  const ProgramRun edit =
      run_program(TOVEL_EDIT_CLIENT_PROGRAM, {"--json", "--client-id", "colleague", "--scene", scene, address, "1",
                                              "--component-op", "set", "/World/Spinner", "Transform", "translation",
                                              "1", "2", "3"});
  ASSERT_EQ(edit.exit_status, 0) << edit.out << edit.err;
  const auto changed_line = watcher.wait_for_line("{\"type\":\"stageChanged\"");
  ASSERT_TRUE(changed_line) << watcher.error_output();
  const auto changed = decode_record<ToolClientLine>(*changed_line);
  EXPECT_EQ(changed.revision, 2u);
  // With revision 1 held, the change at 2 is higher and so raises it; coming from another client,
  // it also schedules a stage refresh.
  const ToolLineReaction reaction = reactionToToolLine(*changed_line, 1, "editor");
  EXPECT_EQ(reaction.raiseRevisionTo, std::optional<std::uint64_t>(2));
  EXPECT_EQ(reaction.refresh, ScheduledRefresh::stage);

  // SIGTERM must end the server with status 0, not as a death by signal.
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0) << server.error_output();
  // Nothing here signals the watcher, so it has to end by itself once the server is gone. Waiting
  // for that comes before reading its lines, so the loop sees everything it printed.
  watcher.wait();
  // Covers the lines no step above waited for as well.
  for (const std::string& line : watcher.lines()) EXPECT_NO_THROW((void)decode_record<ToolClientLine>(line)) << line;
}

}  // namespace
}  // namespace tovel::editor
