// The stage told as changes against the real project server: over random
// edit sequences on Garden, the changes the server sends, laid over the
// stage the editor held, give the stage the server sends whole.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "apps/usd_editor/records/hosted_project_records.hpp"
#include "apps/usd_editor/records/stage_reply_decoder.hpp"
#include "apps/usd_editor/records/tests/same_stage.hpp"
#include "project/tests/temp_folder.hpp"
#include "server/tests/running_program.hpp"
#include "tools/clients/tests/child_process.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;
using client::testing::ProgramRun;
using client::testing::run_program;
using server::testing::RunningProgram;

class StageDeltaServer : public test::TempFolderTest {
 protected:
  void SetUp() override {
    test::TempFolderTest::SetUp();
    package_ = root_ / "Garden.tovelproject";
    fs::copy(TOVEL_GARDEN_SAMPLE, package_, fs::copy_options::recursive);
    scene_ = (package_ / "Scenes" / "Main.usda").string();
    server_ = std::make_unique<RunningProgram>(
        TOVEL_PROJECT_SERVER_PROGRAM,
        std::vector<std::string>{"--address", "127.0.0.1:0", "--projects-root", (root_ / "none").string(),
                                 package_.string()});
    const std::string prefix = "Project server listening on ";
    const auto ready = server_->wait_for_line(prefix);
    ASSERT_TRUE(ready) << server_->error_output();
    address_ = ready->substr(prefix.size());
  }
  void TearDown() override {
    if (server_) {
      server_->signal(SIGTERM);
      EXPECT_EQ(server_->wait(), 0) << server_->error_output();
    }
    test::TempFolderTest::TearDown();
  }

  // The "/api/stage" reply's status line, headers and body.
  ProgramRun get(const std::string& query) {
    return run_program("/usr/bin/curl", {"-s", "-i", "http://" + address_ + "/api/stage?p=garden-sample-0001&s=" +
                                                         "Scenes/Main.usda&w=main" + query});
  }
  static std::string bodyOf(const ProgramRun& run) {
    const std::size_t end = run.out.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : run.out.substr(end + 4);
  }
  // The run of the server a reply names.
  static std::string epochOf(const ProgramRun& run) {
    const std::string header = "Tovel-Stage-Epoch: ";
    const std::size_t at = run.out.find(header);
    if (at == std::string::npos) return {};
    return run.out.substr(at + header.size(), run.out.find("\r\n", at) - at - header.size());
  }
  // The stage, whole or told since `since` of this run of the server.
  StageReply stage(std::optional<std::uint64_t> since = std::nullopt) {
    const ProgramRun reply = get(since ? "&since=" + std::to_string(*since) + "&epoch=" + epoch_ : std::string());
    const std::string epoch = epochOf(reply);
    EXPECT_FALSE(epoch.empty()) << reply.out.substr(0, 400);
    if (epoch_.empty()) epoch_ = epoch;
    EXPECT_EQ(epoch, epoch_);
    return decode_stage_reply(bodyOf(reply));
  }

  // Each line on the revision the one before it reached; all accepted.
  void edit(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
      std::string numbered = line;
      numbered.replace(numbered.find("\t#\t"), 3, "\t" + std::to_string(revision_++) + "\t");
      text += numbered + "\n";
    }
    const ProgramRun run = run_program(TOVEL_EDIT_CLIENT_PROGRAM,
                                       {"--scene", scene_, "--client-id", "editor", "--stdio", address_}, {text, {}});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
    std::size_t accepted = 0;
    for (std::size_t at = run.out.find("\"accepted\":true"); at != std::string::npos;
         at = run.out.find("\"accepted\":true", at + 1)) {
      ++accepted;
    }
    ASSERT_EQ(accepted, lines.size()) << text << run.out;
  }

  fs::path package_;
  std::string scene_;
  std::unique_ptr<RunningProgram> server_;
  std::string address_;
  std::uint64_t revision_ = 1;
  std::string epoch_;
};

// Random edits a person makes in the hierarchy and the inspector: prims
// added, deleted, moved between groups and renamed, duplicated, and values
// set, on prims of the scene and on prims the edits made.
class RandomEdits {
 public:
  explicit RandomEdits(unsigned seed) : random_(seed) {}

  std::string next() {
    const int kind = pick(leaves_.empty() ? 2 : 7);
    const std::string name = std::to_string(++made_);
    switch (kind) {
      case 0: {
        const std::string parent = any(groups_);
        leaves_.push_back(parent + "/Cube" + name);
        return "prim\t#\tadd\t" + parent + "\tCube" + name + "\tCube";
      }
      case 1:
        groups_.push_back("/World/Group" + name);
        return "prim\t#\tadd\t/World\tGroup" + name + "\tXform";
      case 2: {
        const std::size_t at = index(leaves_);
        const std::string path = leaves_[at];
        leaves_.erase(leaves_.begin() + static_cast<std::ptrdiff_t>(at));
        return "prim\t#\tdelete\t" + path;
      }
      case 3: {
        const std::size_t at = index(leaves_);
        const std::string from = leaves_[at];
        const std::string parent = any(groups_);
        leaves_[at] = parent + "/Moved" + name;
        return "prim\t#\treparent\t" + from + "\t" + parent + "\tMoved" + name;
      }
      case 4: {
        const std::string parent = any(groups_);
        const std::string from = any(leaves_);
        leaves_.push_back(parent + "/Copy" + name);
        return "prim\t#\tduplicate\t" + from + "\t" + parent + "\tCopy" + name;
      }
      default: {
        std::vector<std::string> targets = leaves_;
        targets.push_back("/World/Crate");
        targets.push_back("/World/Spinner");
        return "component\t#\tset\t" + any(targets) + "\tTransform\ttranslation\t" + std::to_string(pick(9)) + "," +
               std::to_string(pick(9)) + ",0";
      }
    }
  }

 private:
  int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
  std::size_t index(const std::vector<std::string>& from) { return static_cast<std::size_t>(pick(static_cast<int>(from.size()))); }
  std::string any(const std::vector<std::string>& from) { return from[index(from)]; }

  std::mt19937 random_;
  std::vector<std::string> groups_{"/World"};
  std::vector<std::string> leaves_;
  int made_ = 0;
};

TEST_F(StageDeltaServer, ChangesLaidOverTheHeldStageGiveTheWholeStageOverRandomEdits) {
  // The stages received, by revision, as the editor would hold them.
  std::map<std::uint64_t, StageInspection> held;
  StageReply first = stage();
  ASSERT_FALSE(first.delta);
  ASSERT_EQ(first.envelope.revision, 1u);
  held[1] = first.envelope.stage;

  RandomEdits edits(20270101);
  std::mt19937 sizes(7);
  for (int round = 0; round < 120; ++round) {
    std::vector<std::string> lines;
    const int count = std::uniform_int_distribution<int>(1, 4)(sizes);
    for (int i = 0; i < count; ++i) lines.push_back(edits.next());
    ASSERT_NO_FATAL_FAILURE(edit(lines));
    // Told from the newest stage held, and every few rounds from the third
    // newest: the server keeps the last three reports.
    const std::uint64_t from = round % 5 == 4 ? std::prev(held.end(), 3)->first : held.rbegin()->first;
    const StageReply told = stage(from);
    ASSERT_TRUE(told.delta) << "round " << round;
    EXPECT_EQ(told.delta->since, from);
    const StageReply whole = stage();
    ASSERT_FALSE(whole.delta);
    ASSERT_EQ(told.envelope.revision, whole.envelope.revision);
    ASSERT_EQ(whole.envelope.revision, revision_);
    const StageInspection made = apply_stage_delta(held.at(from), *told.delta);
    ASSERT_TRUE(testing::same_stage(made, whole.envelope.stage)) << "round " << round << " after:\n" << [&] {
      std::string text;
      for (const std::string& line : lines) text += line + "\n";
      return text;
    }();
    // Kept as made, so that a fault compounds into later rounds.
    held[whole.envelope.revision] = made;
  }
}

TEST_F(StageDeltaServer, AStageTheServerNoLongerKeepsIsAnsweredWholeAndABadRevisionRefused) {
  ASSERT_EQ(stage().envelope.revision, 1u);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NO_FATAL_FAILURE(edit({"component\t#\tset\t/World/Crate\tTransform\ttranslation\t" + std::to_string(i) +
                                  ",0,0"}));
    ASSERT_FALSE(stage().delta);
  }
  // Revision 1 is four reports back, 9 was never reached, and a revision
  // of another run of the server (or of none named) is not this run's.
  for (const std::string& query : {"&since=1&epoch=" + epoch_, "&since=9&epoch=" + epoch_,
                                   std::string("&since=4&epoch=0123456789abcdef"), std::string("&since=4")}) {
    const ProgramRun reply = get(query);
    EXPECT_NE(reply.out.find("ETag: "), std::string::npos) << query;
    const StageReply whole = decode_stage_reply(bodyOf(reply));
    EXPECT_FALSE(whole.delta) << query;
    EXPECT_EQ(whole.envelope.revision, 5u);
  }
  // Opening the project names the same run beside the stage's tag, so the
  // editor can ask it for changes since a stage the open confirmed.
  const ProgramRun opened = run_program(
      "/usr/bin/curl", {"-s", "-X", "POST", "-H", "Content-Type: application/json", "--data-binary",
                        R"({"path":")" + package_.string() + R"(","activeLayer":"","includeStage":false,"stageETag":"","revision":0})",
                        "http://" + address_ + "/api/projects/open"});
  const auto reply = decode_record<HostedProjectOperationResponse>(opened.out);
  EXPECT_EQ(reply.stageEpoch, std::optional<std::string>(epoch_)) << opened.out;
  // The current revision itself: nothing changed.
  const StageReply same = stage(5);
  ASSERT_TRUE(same.delta);
  EXPECT_TRUE(same.delta->nodes.empty());
  EXPECT_TRUE(same.delta->primSteps.empty());
  for (const char* since : {"x", "-1", "", "1e3", "18446744073709551616"}) {
    const ProgramRun reply = get(std::string("&since=") + since + "&epoch=" + epoch_);
    EXPECT_EQ(reply.out.rfind("HTTP/1.1 400", 0), 0u) << since << reply.out;
  }
}

}  // namespace
}  // namespace tovel::editor
