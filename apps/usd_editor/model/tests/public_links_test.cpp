// The public links: each builder's items for a project with and without an
// id, the workspace "main" left out, the main scene unnamed; and the actions
// that open a link through $VORN_BROWSER or copy it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include <QTest>

#include "apps/usd_editor/model/integrations/public_links.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"

namespace tovel::editor {
namespace {

// Checks the builders of public links as plain functions first, then the model actions that hand
// their links on. Three small functions make the input scopes: a complete one, one without project
// id and server, and one moved to a scene other than the main one. The table test compares each
// result with a full string or with no link. The fixture replaces the browser with a script that
// appends its argument to a file, and the clipboard with a vector, so the second test can read
// back what the model sent out.
PublicLinkScope withId() {
    // The server address has a space on each side, while the expected links begin with the bare
    // address, so the rows with an id also check the trimming. Scene and main scene are equal, so
    // no "s=" item appears until inLighting changes the scene.
    return PublicLinkScope{"garden",  "Scenes/Main.usda", "Scenes/Main.usda", "main", " http://127.0.0.1:50051 ",
                           "https://web.example/edit", "/work/Garden.tovelproject",
                           "/work/Garden.tovelproject/Scenes/Main.usda"};
}

PublicLinkScope withoutId() {
    PublicLinkScope scope = withId();
    // Id and server go together: the links then start from the web editor address and name the
    // scene by its full path.
    scope.projectId.clear();
    scope.projectServerURL.clear();
    return scope;
}

PublicLinkScope inLighting(PublicLinkScope scope) {
    // Both names of the scene change, because links with an id use the reference and links without
    // one use the path.
    scope.projectSceneRef = "Scenes/Lighting.usda";
    scope.scenePath = "/work/Garden.tovelproject/Scenes/Lighting.usda";
    return scope;
}

TEST(PublicLinks, EachBuilderWritesItsItemsInOrder) {
    const EditorFreeCameraSnapshot camera{1, 2, 3, 0.5, -0.25, 10};
    const std::string server = "http://127.0.0.1:50051";
    struct Case {
        std::string name;
        std::optional<std::string> link;
        std::optional<std::string> expected;
    };
    // A workspace argument wins over the scope's own "main". The left-out name is matched with its
    // case: "main" gives no item, but "Main" gives "w=Main".
    const std::vector<Case> cases{
        {"web, main scene and workspace", publicWebEditorURL(withId(), "", std::nullopt, std::nullopt),
         server + "/p/garden"},
        {"web, camera only", publicWebEditorURL(withId(), "", std::nullopt, camera),
         server + "/p/garden?camera=1.0,2.0,3.0,0.5,-0.25,10.0"},
        {"web, all items", publicWebEditorURL(inLighting(withId()), "/World/A B", std::string("Main"), std::nullopt),
         server + "/p/garden?o=/World/A%20B&s=Scenes/Lighting.usda&w=Main"},
        {"web without an id", publicWebEditorURL(withoutId(), "/World/A", std::string("review"), std::nullopt),
         "https://web.example/edit?path=/World/A&scene=/work/Garden.tovelproject/Scenes/Main.usda&workspace=review"},
        {"review", publicWebReviewURL(withId(), "/World/A", std::string("review")),
         server + "/p/garden/r?o=/World/A&w=review"},
        {"review without an id", publicWebReviewURL(withoutId(), "", std::string("review")),
         "https://web.example/review?scene=/work/Garden.tovelproject/Scenes/Main.usda&sourceWorkspace=review"},
        {"browser player", publicBrowserPlayerURL(inLighting(withId()), "/World/A", std::string("review")),
         server + "/varev-player/?mode=play&p=garden&s=Scenes/Lighting.usda&o=/World/A&w=review"},
        {"browser player without an id", publicBrowserPlayerURL(withoutId(), "/World/A", std::string("main")),
         "https://web.example/varev-player/?mode=play&scene=/work/Garden.tovelproject/Scenes/Main.usda&select=/World/A"},
        {"native player", publicNativePlayerURL(withId(), "/World/A", std::string("review")),
         "vorn-player://connect?p=garden&server=http%3A//127.0.0.1%3A50051&w=review&o=/World/A"},
        {"native player without an id", publicNativePlayerURL(withoutId(), "/World/A", std::nullopt), std::nullopt},
        {"a base that does not parse", publicWebEditorURL([] {
             // Starts from the scope without an id, since with one the link would be built on the
             // server address and the bad base would not be used.
             PublicLinkScope scope = withoutId();
             scope.webEditorURL = "not a url";
             return scope;
         }(), "", std::nullopt, std::nullopt),
         std::nullopt},
    };
    for (const Case& row : cases) {
        // Comparing optionals keeps "no link" apart from an empty link.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.link, row.expected);
    }
}

class LinkActionsTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        record_ = folder_.path() / "opened.txt";
        const auto browser = folder_.path() / "browser";
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete before it is made executable and run. It appends, so several runs leave one
        // line each in the same file.
        std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record_.string() << "'\n";
        ::chmod(browser.c_str(), 0755);
        ::setenv("VORN_BROWSER", browser.c_str(), 1);
    }
    // The variable belongs to the whole process and would otherwise still point later tests at
    // this script.
    void TearDown() override { ::unsetenv("VORN_BROWSER"); }
    std::vector<std::string> opened() const {
        // Read afresh on each call. A file that does not exist yet gives an empty list, so this
        // can be polled before the first browser has run.
        std::ifstream in(record_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::unique_ptr<EditorModel> linkModel(const std::string& projectId) {
        // The local variable hides the method of the same name, hence the "this->".
        EditorConfiguration configuration = this->configuration();
        configuration.projectServerURL = "http://127.0.0.1:50051";
        EditorModelServices services = this->services();
        services.loadSessionToken = [](const std::string&) { return std::string(); };
        // The callback holds the fixture's address, so a model from here must not outlive the
        // test.
        services.copyToClipboard = [this](const std::string& text) { copied_.push_back(text); };
        auto model = makeModel(configuration, std::move(services));
        model->projectStore().setProjectId(projectId);
        return model;
    }

    std::filesystem::path record_;
    std::vector<std::string> copied_;
};

TEST_F(LinkActionsTest, LinksOpenInTheBrowserOrGoToTheClipboardAndSaySo) {
    auto model = linkModel("garden");
    model->openOnWeb("/World/A");
    EXPECT_EQ(model->status(), "Opened web editor for /World/A");
    model->openReviewsOnWeb("/World/A");
    EXPECT_EQ(model->status(), "Opened web reviews");
    model->openBrowserPlayer("", std::nullopt);
    EXPECT_EQ(model->status(), "Opened browser player");
    // The status is set without waiting for the browser process, so the file has to be polled.
    TOVEL_WAIT_UNTIL(opened().size() == 3, 30'000);
    // The browsers run side by side: their lines land in any order.
    std::vector<std::string> links = opened();
    // Sorted by byte, "/" comes before "?", so the review link "garden/r" precedes "garden?".
    std::sort(links.begin(), links.end());
    // The project names no main scene here, so the open one is named.
    EXPECT_EQ(links, (std::vector<std::string>{"http://127.0.0.1:50051/p/garden/r?o=/World/A&s=Scenes/Main.usda",
                                               "http://127.0.0.1:50051/p/garden?o=/World/A&s=Scenes/Main.usda",
                                               "http://127.0.0.1:50051/varev-player/?mode=play&p=garden&s=Scenes/Main.usda"}));

    model->copyWebLink("/World/B", std::string("review"));
    EXPECT_EQ(model->status(), "Copied web link for /World/B");
    ASSERT_EQ(copied_.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(copied_[0].rfind("http://127.0.0.1:50051/p/garden?o=/World/B", 0), 0u) << copied_[0];
    EXPECT_NE(copied_[0].find("w=review"), std::string::npos);

    auto unnamed = linkModel("");
    // Without an id there is no native link: the model reports that, and the three earlier links
    // remain the only ones opened.
    unnamed->openNativePlayer("/World/A", std::nullopt);
    EXPECT_EQ(unnamed->status(), "This project does not have a portable player link");
    EXPECT_EQ(opened().size(), 3u);
}

}  // namespace
}  // namespace tovel::editor
