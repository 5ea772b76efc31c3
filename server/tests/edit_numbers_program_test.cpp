// The numbers of an edit reach the scene file as they were typed: the real
// server as a child process, edited through the edit client's line session.

#include "server/tests/running_program.hpp"
#include "server/tests/served_project_test.hpp"
#include "tools/clients/tests/child_process.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;
using client::testing::ProgramRun;
using client::testing::run_program;
using nlohmann::json;
using testing::RunningProgram;

class EditNumbersProgramTest : public testing::ServedProjectTest {
protected:
    void SetUp() override {
        ServedProjectTest::SetUp();
        testing::write_entity_scene(scene_);
        fs::remove(scene_ + ".vorn-runtime-snapshot-v1");
        testing::ListeningServer started = testing::start_listening_server(
            TOVEL_PROJECT_SERVER_PROGRAM, {"--projects-root", (root_ / "none").string(), package_.string()});
        server_ = std::move(started.program);
        address_ = started.address;
        ASSERT_FALSE(address_.empty()) << server_->error_output();
    }

    // Runs one line session and returns its replies, one per line sent.
    std::vector<json> replies(const std::string& lines) {
        const ProgramRun run = run_program(
            TOVEL_EDIT_CLIENT_PROGRAM, {"--scene", scene_, "--client-id", "editor", "--stdio", address_}, {lines, {}});
        EXPECT_TRUE(run.failure.empty()) << run.failure;
        EXPECT_EQ(run.exit_status, 0) << run.err;
        std::vector<json> out;
        std::istringstream text(run.out);
        for (std::string reply; std::getline(text, reply);) out.push_back(json::parse(reply));
        const std::size_t sent = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
        EXPECT_EQ(out.size(), sent) << "one reply per line";
        return out;
    }

    // Runs one line session; every reply must be accepted.
    void session(const std::string& lines) {
        for (const json& reply : replies(lines)) EXPECT_EQ(reply["accepted"], true) << reply.dump();
    }

    std::string scene_text() const {
        std::ifstream in(scene_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static std::string translate_line(const std::string& numbers) {
        return "usd-property\t0\tset\t/World/Spinner\txformOp:translate\t" + numbers + "\n";
    }

    std::unique_ptr<RunningProgram> server_;
    std::string address_;
};

TEST_F(EditNumbersProgramTest, NumbersAreWrittenAsTypedAndUndoRestoresTheTextExactly) {
    session(translate_line("-2.2,2.5,0") +
            "usd-property\t0\tset\t/World/Spinner/TovelComponents/RenderShape\ttovel:color\t0.1,0.2,0.3\n" +
            "component\t0\tset\t/World/Spinner\tTransform\tscale\t1.1,0.7,3.3\n");
    const std::string edited = scene_text();
    for (const char* line : {"double3 xformOp:translate = (-2.2, 2.5, 0)", "float3 tovel:color = (0.1, 0.2, 0.3)",
                             "double3 xformOp:scale = (1.1, 0.7, 3.3)"}) {
        EXPECT_NE(edited.find(line), std::string::npos) << line << "\n" << edited;
    }

    session(translate_line("7.7,8.8,9.9") + "history\t0\tundo\n");
    EXPECT_EQ(scene_text(), edited);

    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += translate_line(i % 2 == 0 ? "0.1,0.2,0.3" : "-2.2,2.5,1e-9");
    session(lines);
    EXPECT_NE(scene_text().find("double3 xformOp:translate = (-2.2, 2.5, 1e-9)"), std::string::npos) << scene_text();
}

// A number no float can hold is still a number for a double attribute; a
// float attribute refuses the edit and the scene text stays as it was.
TEST_F(EditNumbersProgramTest, ANumberBeyondTheFloatRangeReachesADoubleAttributeOnly) {
    session(translate_line("1e39,2.5,0"));
    const std::string edited = scene_text();
    EXPECT_NE(edited.find("double3 xformOp:translate = (1e+39, 2.5, 0)"), std::string::npos) << edited;

    const std::vector<json> refused =
        replies("usd-property\t0\tset\t/World/Spinner/TovelComponents/RenderShape\ttovel:color\t1e39,0,0\n");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["accepted"], false) << refused[0].dump();
    EXPECT_EQ(scene_text(), edited);
}

}  // namespace
}  // namespace tovel::server
