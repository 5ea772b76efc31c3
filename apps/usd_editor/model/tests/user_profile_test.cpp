// The user's profile: the toolbar's initial, the account line, the account
// sheet's save kept local while signed out, and sent to the real project
// server (with bearer checks on, through a token file) while signed in; the
// profile reload against a scripted server, and signing out.

#include <gtest/gtest.h>

#include <fstream>

#include <map>

#include <QNetworkReply>
#include <QTest>

#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/usd_editor/model/tests/scripted_http_peer.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Checks the user's profile and account, from the two text helpers up to saving, reloading and
// signing out on a whole EditorModel. One test talks to a spawned project server; the account
// tests use a scripted peer that answers only when a reply is queued, which lets them change the
// session while a request is under way. Requests are asynchronous, so those tests wait until the
// peer has the request, queue the answer, and wait for the reply object to be deleted before they
// read the model.
TEST(UserInitial, TheFirstCharacterOfTheNameElseOfTheIdUpperCased) {
    struct Case {
        std::string name;
        std::string id;
        std::string initial;
    };
    // The first row starts with two spaces and then an e with an acute accent, two bytes in UTF-8.
    // Its capital is two bytes as well, so the initial has to be cut and upper-cased by character,
    // not by byte. A name of only white space counts as blank and gives way to the id.
    for (const Case& row : std::vector<Case>{{"  \xc3\xa9lodie", "x", "\xc3\x89"},
                                             {" \n", "ann", "A"},
                                             {"", "", "?"},
                                             {"bo", "", "B"}}) {
        EXPECT_EQ(userInitial(row.name, row.id), row.initial) << row.name;
    }
}

TEST(VornAccountLabel, TheNameElseTheEmailElseWhetherSignedIn) {
    struct Case {
        std::string displayName;
        std::string email;
        bool signedIn;
        std::string label;
    };
    // White space is trimmed at both ends but kept inside "Grace H". The second row's name is a
    // no-break space (two bytes in UTF-8) and a line break, which also counts as blank. Its e-mail
    // is shown although signedIn is false, so that flag matters only when both texts are blank.
    for (const Case& row : std::vector<Case>{{" \tGrace H\n", "grace@example.org", true, "Grace H"},
                                             {"\xc2\xa0\n", "  grace@example.org\r\n", false, "grace@example.org"},
                                             {" ", "\n", true, "Signed in"},
                                             {"", "", false, "Not signed in"}}) {
        EXPECT_EQ(vornAccountLabel(row.displayName, row.email, row.signedIn), row.label) << row.displayName;
    }
}

class UserProfileTest : public ModelFixture {
protected:
    std::unique_ptr<EditorModel> profileModel(const std::string& serverURL, const std::string& token) {
        // The local variable hides the fixture's method of the same name even within its own
        // initialiser, so this-> is required here and for services below.
        EditorConfiguration configuration = this->configuration();
        configuration.projectServerURL = serverURL;
        EditorModelServices services = this->services();
        // Returns the given token for whichever server is asked about, so a test picks the session
        // through this one argument.
        services.loadSessionToken = [token](const std::string&) { return token; };
        auto model = makeModel(configuration, std::move(services));
        // Gives every model the same known user, against which the tests tell a profile that was
        // taken over from one that was refused.
        model->setUserIdentity("Ada", "ada", "#27ae60");
        return model;
    }
};

TEST_F(UserProfileTest, SignedOutTheProfileStaysLocal) {
    auto model = profileModel("", "");
    // A name of only spaces is refused as a whole: the valid colour beside it is not a reason to
    // go on, and the name stays as it was.
    model->updateCurrentVornProfile("   ", "#123456");
    EXPECT_EQ(model->status(), "Display name is required");
    EXPECT_EQ(model->userName(), "Ada");

    // The name is trimmed and the colour put in lower case before either is used, so the model and
    // the stored defaults hold the same cleaned values.
    model->updateCurrentVornProfile("  Grace ", "#ABCDEF");
    EXPECT_EQ(model->status(), "User: Grace");
    EXPECT_EQ(model->userName(), "Grace");
    EXPECT_EQ(model->userColor(), "#abcdef");
    EXPECT_EQ(model->userId(), "ada");
    EXPECT_EQ(defaults_->text("tovel.editor.userName"), "Grace");
    EXPECT_EQ(defaults_->text("tovel.editor.userColor"), "#abcdef");

    // A colour that is not "#" with six hex digits is replaced by one of these. The test accepts
    // any of them, so it does not depend on which one is picked.
    const std::vector<std::string> palette{"#2f80ed", "#27ae60", "#eb5757", "#f2994a", "#9b51e0",
                                           "#00a6a6", "#d946ef", "#4f8f36", "#ff5c8a", "#3d8bfd"};
    for (const std::string colour : {"red", "#abc", ""}) {
        model->updateCurrentVornProfile("Grace", colour);
        EXPECT_NE(std::find(palette.begin(), palette.end(), model->userColor()), palette.end()) << colour;
    }
}

TEST_F(UserProfileTest, SignedInTheServerTakesTheProfileAndItIsUsed) {
    // The server gets its own copy of the project, so nothing it writes can reach the source
    // folder that other tests may read.
    const fs::path project = folder_.path() / "Garden.tovelproject";
    fs::copy(TOVEL_EDITOR_GARDEN, project, fs::copy_options::recursive);
    const fs::path tokenFile = folder_.path() / "token";
    // The file ends in a line break while the model sends plain "sesame", so the server has to
    // drop the line end for the tokens to match. The stream closes with this statement, before the
    // server is started.
    std::ofstream(tokenFile) << "sesame\n";
    SpawnRequest request;
    request.program = TOVEL_EDITOR_PROJECT_SERVER;
    // Port 0 lets the system choose a free port, so the real address is known only from what the
    // server reports once it listens.
    request.arguments = {"--address", "127.0.0.1:0", "--projects-root", (folder_.path() / "none").string(),
                         "--token-file", tokenFile.string(), project.string()};
    request.environment = childEnvironment("");
    request.pipeInput = false;
    auto server = ChildProcess::spawn(request);
    const std::string address = waitForProjectServerListening(*server);
    ASSERT_FALSE(address.empty());

    auto model = profileModel("http://" + address, "sesame");
    model->updateCurrentVornProfile("Grace", "#ABCDEF");
    // The wait ends on failure too, so a refused save shows its own status text in the check below
    // instead of running into the time limit.
    TOVEL_WAIT_UNTIL(model->status() == "Profile updated" || model->status().rfind("Profile update failed", 0) == 0,
                     30'000);
    EXPECT_EQ(model->status(), "Profile updated");
    EXPECT_EQ(model->userName(), "Grace");
    EXPECT_EQ(model->userColor(), "#abcdef");

    // A wrong token: the server refuses and nothing changes.
    auto refused = profileModel("http://" + address, "wrong");
    refused->updateCurrentVornProfile("Eve", "#000000");
    TOVEL_WAIT_UNTIL(refused->status().rfind("Profile update failed: ", 0) == 0, 30'000);
    // The name is still "Ada" because a signed-in save takes effect only once the server has
    // accepted it.
    EXPECT_EQ(refused->userName(), "Ada");
    server->stop();
}

// The profile reload against a scripted server, and the sign-out, on a model
// signed in to it with "token".
class VornAccountTest : public UserProfileTest {
protected:
    void SetUp() override {
        UserProfileTest::SetUp();
        // After the fixture made the application: its sockets need its loop.
        peer_ = std::make_unique<ScriptedHttpPeer>();
        model_ = profileModel(peer_->url(), "token");
        // Puts a known account in place without a request, so that a test can see whether a reply
        // replaced it, cleared it or left it alone.
        model_->identityStore().setVornAccount("ada@example.org", "Ada L");
    }
    // Starts the reload and answers it with `reply`; returns once the model
    // has handled the answer.
    void reloadAnsweredWith(const PeerReply& reply) {
        // The peer keeps its requests for the whole test, so a new one is recognised by the count
        // going up by one. A failed ASSERT in here leaves only this helper; the calling test
        // carries on with its own checks.
        const std::size_t sent = peer_->requests.size();
        model_->refreshCurrentVornProfile();
        // Replies under way are children of the network manager, so the request can be found there
        // without the model handing it out.
        const QList<QNetworkReply*> inFlight = model_->http().findChildren<QNetworkReply*>();
        ASSERT_EQ(inFlight.size(), 1);
        // A QPointer turns null when its object is deleted, which a plain pointer would not show.
        const QPointer<QNetworkReply> request = inFlight.front();
        TOVEL_WAIT_UNTIL(peer_->requests.size() == sent + 1, 30'000);
        ASSERT_EQ(peer_->requests.size(), sent + 1);
        peer_->queue(reply);
        // The reply object goes only after its answer was handled.
        TOVEL_WAIT_UNTIL(request.isNull(), 30'000);
        ASSERT_TRUE(request.isNull());
    }

    // Declared before model_, so the model is destroyed first and its peer is still there at that
    // moment.
    std::unique_ptr<ScriptedHttpPeer> peer_;
    std::unique_ptr<EditorModel> model_;
};

TEST_F(VornAccountTest, AnAuthenticatedProfileIsTakenOver) {
    reloadAnsweredWith({200, "application/json",
                        R"({"authenticated":true,"authEnabled":true,"user":{"id":"u-9","email":"grace@example.org",)"
                        R"("displayName":" Grace H ","color":"#112233"}})"});
    const PeerRequest& request = peer_->requests.back();
    EXPECT_EQ(request.method, "GET");
    // Only the path is compared; whatever follows a question mark is cut off.
    EXPECT_EQ(request.target.substr(0, request.target.find('?')), "/api/me");
    EXPECT_EQ(request.headers.at("authorization"), "Bearer token");
    EXPECT_EQ(model_->vornAuthEmail(), "grace@example.org");
    // The account keeps the name as the server sent it, spaces included. Trimming happens where it
    // is used, so the label and the user name both read "Grace H".
    EXPECT_EQ(model_->vornAuthDisplayName(), " Grace H ");
    EXPECT_EQ(model_->vornAccountLabel(), "Grace H");
    EXPECT_EQ(model_->userName(), "Grace H");
    EXPECT_EQ(model_->userId(), "u-9");
    EXPECT_EQ(model_->userColor(), "#112233");

    // A server without accounts: nobody to sign in, the reply is taken; an
    // absent name and colour leave the name to the e-mail, the colour as is.
    reloadAnsweredWith({200, "application/json", R"({"authenticated":true,"user":{"id":"u-9","email":"g@example.org"}})"});
    EXPECT_EQ(model_->vornAuthDisplayName(), "");
    EXPECT_EQ(model_->vornAccountLabel(), "g@example.org");
    // With no display name in the reply, the user name follows the e-mail and does not stay "Grace
    // H" from the first reload.
    EXPECT_EQ(model_->userName(), "g@example.org");
    EXPECT_EQ(model_->userColor(), "#112233");
    EXPECT_EQ(model_->vornSessionToken(), "token");
}

TEST_F(VornAccountTest, AFailedRefusedOrUnreadableReplyChangesNothing) {
    // Each row fails for a different reason. The 404 carries a body that would be accepted with
    // status 200, so the status has to count. The text "yes" is not the boolean true. The last row
    // says false but does not report authEnabled, and without that the session is kept.
    for (const PeerReply& reply : std::vector<PeerReply>{
             {404, "application/json", R"({"authenticated":true,"user":{"id":"x","email":"x@example.org"}})"},
             {500, "text/plain", "down"},
             {200, "application/json", "not json"},
             {200, "application/json", R"({"authenticated":"yes","user":{"id":"x"}})"},
             {200, "application/json", R"({"authenticated":false,"user":{"id":"x","email":"x@example.org"}})"}}) {
        SCOPED_TRACE(std::to_string(reply.status) + " " + reply.body);
        reloadAnsweredWith(reply);
        EXPECT_EQ(model_->vornSessionToken(), "token");
        EXPECT_EQ(model_->vornAuthEmail(), "ada@example.org");
        EXPECT_EQ(model_->vornAuthDisplayName(), "Ada L");
        EXPECT_EQ(model_->userName(), "Ada");
        EXPECT_EQ(model_->userId(), "ada");
        EXPECT_TRUE(forgotten_.empty());
    }
}

TEST_F(VornAccountTest, AServerWithAccountsThatKnowsNobodyAsksForSignIn) {
    // Both fields together end the session: the server has accounts and does not know this token.
    // The same "authenticated":false without authEnabled leaves the model signed in.
    reloadAnsweredWith({200, "application/json", R"({"authEnabled":true,"authenticated":false})"});
    EXPECT_EQ(model_->vornSessionToken(), "");
    EXPECT_EQ(model_->vornAuthEmail(), "");
    EXPECT_EQ(model_->vornAuthDisplayName(), "");
    // The stored token is forgotten once, under this server's address, so that the next start does
    // not load the refused token again.
    EXPECT_EQ(forgotten_, std::vector<std::string>{peer_->url()});
    EXPECT_EQ(model_->status(), "Sign in to continue.");
    EXPECT_TRUE(model_->initialProjectNeedsSignIn());
    EXPECT_EQ(model_->userName(), "Ada");

    // Signed out, nothing is asked.
    model_->refreshCurrentVornProfile();
    // Checked without waiting, since a request that had been sent would already be a child of the
    // manager, as reloadAnsweredWith() relies on.
    EXPECT_TRUE(model_->http().findChildren<QNetworkReply*>().empty());
}

// A reply that arrives after its session ended or was replaced is dropped:
// it neither signs the new session out nor names the old account again.
TEST_F(VornAccountTest, AReplyForASessionEndedMeanwhileIsDropped) {
    const std::string accepted =
        R"({"authenticated":true,"user":{"id":"u-9","email":"old@example.org","displayName":"Old"}})";
    const struct {
        const char* name;
        // Runs after the peer has received the request and before it answers, which is the gap
        // this test is about.
        std::function<void(EditorModel&)> meanwhile;
        std::string reply;
        std::string token;
        std::string email;
    } cases[] = {
        {"replaced, then refused", [](EditorModel& model) { model.identityStore().setSessionToken("newer"); },
         R"({"authEnabled":true})", "newer", "ada@example.org"},
        {"signed out, then accepted", [](EditorModel& model) { model.signOutOfVorn(); }, accepted, "", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row changes the session, so the next one needs a fresh model. The peer is shared
        // between rows, which is why requests are counted from sent.
        model_ = profileModel(peer_->url(), "token");
        model_->identityStore().setVornAccount("ada@example.org", "Ada L");
        forgotten_.clear();
        const std::size_t sent = peer_->requests.size();
        model_->refreshCurrentVornProfile();
        // value(0) yields a null pointer for an empty list, so a request that was not sent fails
        // the next check instead of reading past the end.
        const QPointer<QNetworkReply> request = model_->http().findChildren<QNetworkReply*>().value(0);
        ASSERT_FALSE(request.isNull());
        TOVEL_WAIT_UNTIL(peer_->requests.size() == sent + 1, 30'000);
        row.meanwhile(*model_);
        // Taken after the session change, because signing out alters the status and the forgotten
        // tokens by itself. Any difference from here on could come only from the late reply.
        const std::vector<std::string> forgottenBefore = forgotten_;
        const std::string statusBefore = model_->status();
        peer_->queueJson(row.reply);
        TOVEL_WAIT_UNTIL(request.isNull(), 30'000);
        EXPECT_EQ(model_->vornSessionToken(), row.token);
        EXPECT_EQ(model_->vornAuthEmail(), row.email);
        EXPECT_EQ(model_->userName(), "Ada");
        EXPECT_EQ(forgotten_, forgottenBefore);
        EXPECT_EQ(model_->status(), statusBefore);
    }
}

// The account sheet's save answered after a sign-out: the old account's
// name and e-mail do not come back with it.
TEST_F(VornAccountTest, AProfileSaveAnsweredAfterSignOutIsDropped) {
    const std::size_t sent = peer_->requests.size();
    model_->updateCurrentVornProfile("Grace", "#112233");
    const QPointer<QNetworkReply> request = model_->http().findChildren<QNetworkReply*>().value(0);
    ASSERT_FALSE(request.isNull());
    TOVEL_WAIT_UNTIL(peer_->requests.size() == sent + 1, 30'000);
    // The save still carries the old session when this runs, and the reply queued next is one that
    // would otherwise be accepted.
    model_->signOutOfVorn();
    peer_->queueJson(R"({"accepted":true,"authenticated":true,)"
                     R"("user":{"id":"u-9","email":"old@example.org","displayName":"Grace"}})");
    TOVEL_WAIT_UNTIL(request.isNull(), 30'000);
    ASSERT_TRUE(request.isNull());
    EXPECT_EQ(model_->vornAuthEmail(), "");
    EXPECT_EQ(model_->vornAuthDisplayName(), "");
    EXPECT_EQ(model_->vornAccountLabel(), "Not signed in");
    EXPECT_EQ(model_->userId(), "ada");
    // The sign-out's own message stands; a reply that was handled as usual would have replaced it
    // with "Profile updated".
    EXPECT_EQ(model_->status(), "Signed out of Vorn");
}

// The project list asked for before a sign-out does not bring the old
// account's projects back when it lands.
TEST_F(VornAccountTest, AProjectListAnsweredAfterSignOutIsDropped) {
    const std::size_t sent = peer_->requests.size();
    model_->hostedSession().loadHostedProjects();
    const QPointer<QNetworkReply> request = model_->http().findChildren<QNetworkReply*>().value(0);
    ASSERT_FALSE(request.isNull());
    TOVEL_WAIT_UNTIL(peer_->requests.size() == sent + 1, 30'000);
    model_->signOutOfVorn();
    peer_->queueJson(R"({"root":"/projects","current":"","projects":[{"id":"p-1","name":"Garden",)"
                     R"("path":"/projects/p-1.tovelproject","scene":"Scenes/Main.usda","current":false}]})");
    TOVEL_WAIT_UNTIL(request.isNull(), 30'000);
    ASSERT_TRUE(request.isNull());
    EXPECT_TRUE(model_->hostedProjects().empty());
    // The list is ignored, but the loading state has to end all the same, or the project list
    // would look busy for good.
    EXPECT_FALSE(model_->hostedProjectsLoading());
    EXPECT_EQ(model_->status(), "Signed out of Vorn");
}

TEST_F(VornAccountTest, SignOutForgetsTheSessionAndKeepsTheIdentity) {
    // A token store holding this server's token and another's.
    std::map<std::string, std::string> stored{{peer_->url(), "token"}, {"https://other.example", "kept"}};
    EditorConfiguration configuration = this->configuration();
    configuration.projectServerURL = peer_->url();
    EditorModelServices services = this->services();
    // The map is captured by reference and declared before the model, so it outlives both
    // callbacks. The lookup uses find() because operator[] would add an empty entry for an unknown
    // server and spoil the comparison of the whole map below.
    services.loadSessionToken = [&stored](const std::string& server) {
        const auto found = stored.find(server);
        return found == stored.end() ? std::string() : found->second;
    };
    services.forgetSessionToken = [&stored](const std::string& server) { stored.erase(server); };
    auto model = makeModel(configuration, std::move(services));
    model->setUserIdentity("Ada", "ada", "#27ae60");
    model->identityStore().setVornAccount("ada@example.org", "Ada L");
    // A hosted project, an asset and a catalogue scope are put in place so that the sign-out has
    // something to clear in each store.
    HostedProject garden;
    garden.stableId = "p-1";
    garden.name = "Garden";
    model->hostedProjectsStore().applyList({garden});
    ProjectAssetItem rock;
    rock.path = "Meshes/Rock.usda";
    rock.name = "Rock.usda";
    rock.kind = "usd";
    model->projectStore().setProjectAssets({rock});
    model->projectAssetCatalogStore().reconcile("scope", "head", model->projectAssets(), true);
    // Without these two checks the empty results below would prove nothing, as the token and the
    // scope might not have been there to begin with.
    ASSERT_EQ(model->vornSessionToken(), "token");
    ASSERT_FALSE(model->projectAssetCatalogStore().recentScopeKeys().empty());

    model->signOutOfVorn();
    EXPECT_EQ(model->vornSessionToken(), "");
    EXPECT_EQ(model->vornAuthEmail(), "");
    EXPECT_EQ(model->vornAuthDisplayName(), "");
    EXPECT_EQ(model->vornAccountLabel(), "Not signed in");
    EXPECT_TRUE(model->hostedProjects().empty());
    EXPECT_TRUE(model->projectAssets().empty());
    EXPECT_TRUE(model->projectAssetCatalogStore().recentScopeKeys().empty());
    // Comparing the whole map shows both that this server's token is gone and that the other
    // server's is untouched. The outer parentheses keep the commas in the type and the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(stored, (std::map<std::string, std::string>{{"https://other.example", "kept"}}));
    // Name, id and colour belong to the local user and not to the account, so they survive the
    // sign-out.
    EXPECT_EQ(model->userName(), "Ada");
    EXPECT_EQ(model->userId(), "ada");
    EXPECT_EQ(model->userColor(), "#27ae60");
    EXPECT_EQ(model->status(), "Signed out of Vorn");
    EXPECT_FALSE(model->userProfile().isVornSignedIn());
}

}  // namespace
}  // namespace tovel::editor
