// The user's profile: the toolbar's initial, the account sheet's save kept
// local while signed out, and sent to the real project server (with bearer
// checks on, through a token file) while signed in.

#include <gtest/gtest.h>

#include <fstream>

#include <QTest>

#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

TEST(UserInitial, TheFirstCharacterOfTheNameElseOfTheIdUpperCased) {
    struct Case {
        std::string name;
        std::string id;
        std::string initial;
    };
    for (const Case& row : std::vector<Case>{{"  \xc3\xa9lodie", "x", "\xc3\x89"},
                                             {" \n", "ann", "A"},
                                             {"", "", "?"},
                                             {"bo", "", "B"}}) {
        EXPECT_EQ(userInitial(row.name, row.id), row.initial) << row.name;
    }
}

class UserProfileTest : public ModelFixture {
protected:
    std::unique_ptr<EditorModel> profileModel(const std::string& serverURL, const std::string& token) {
        EditorConfiguration configuration = this->configuration();
        configuration.projectServerURL = serverURL;
        EditorModelServices services = this->services();
        services.loadSessionToken = [token](const std::string&) { return token; };
        auto model = makeModel(configuration, std::move(services));
        model->setUserIdentity("Ada", "ada", "#27ae60");
        return model;
    }
};

TEST_F(UserProfileTest, SignedOutTheProfileStaysLocal) {
    auto model = profileModel("", "");
    model->updateCurrentVornProfile("   ", "#123456");
    EXPECT_EQ(model->status(), "Display name is required");
    EXPECT_EQ(model->userName(), "Ada");

    model->updateCurrentVornProfile("  Grace ", "#ABCDEF");
    EXPECT_EQ(model->status(), "User: Grace");
    EXPECT_EQ(model->userName(), "Grace");
    EXPECT_EQ(model->userColor(), "#abcdef");
    EXPECT_EQ(model->userId(), "ada");
    EXPECT_EQ(defaults_->text("tovel.editor.userName"), "Grace");
    EXPECT_EQ(defaults_->text("tovel.editor.userColor"), "#abcdef");

    const std::vector<std::string> palette{"#2f80ed", "#27ae60", "#eb5757", "#f2994a", "#9b51e0",
                                           "#00a6a6", "#d946ef", "#4f8f36", "#ff5c8a", "#3d8bfd"};
    for (const std::string colour : {"red", "#abc", ""}) {
        model->updateCurrentVornProfile("Grace", colour);
        EXPECT_NE(std::find(palette.begin(), palette.end(), model->userColor()), palette.end()) << colour;
    }
}

TEST_F(UserProfileTest, SignedInTheServerTakesTheProfileAndItIsUsed) {
    const fs::path project = folder_.path() / "Garden.tovelproject";
    fs::copy(TOVEL_EDITOR_GARDEN, project, fs::copy_options::recursive);
    const fs::path tokenFile = folder_.path() / "token";
    std::ofstream(tokenFile) << "sesame\n";
    SpawnRequest request;
    request.program = TOVEL_EDITOR_PROJECT_SERVER;
    request.arguments = {"--address", "127.0.0.1:0", "--projects-root", (folder_.path() / "none").string(),
                         "--token-file", tokenFile.string(), project.string()};
    request.environment = childEnvironment("");
    request.pipeInput = false;
    auto server = ChildProcess::spawn(request);
    const std::string address = waitForProjectServerListening(*server);
    ASSERT_FALSE(address.empty());

    auto model = profileModel("http://" + address, "sesame");
    model->updateCurrentVornProfile("Grace", "#ABCDEF");
    TOVEL_WAIT_UNTIL(model->status() == "Profile updated" || model->status().rfind("Profile update failed", 0) == 0,
                     30'000);
    EXPECT_EQ(model->status(), "Profile updated");
    EXPECT_EQ(model->userName(), "Grace");
    EXPECT_EQ(model->userColor(), "#abcdef");

    // A wrong token: the server refuses and nothing changes.
    auto refused = profileModel("http://" + address, "wrong");
    refused->updateCurrentVornProfile("Eve", "#000000");
    TOVEL_WAIT_UNTIL(refused->status().rfind("Profile update failed: ", 0) == 0, 30'000);
    EXPECT_EQ(refused->userName(), "Ada");
    server->stop();
}

}  // namespace
}  // namespace tovel::editor
