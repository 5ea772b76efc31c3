// The open-scene round trip (never repeated, its failure resets the opening
// state) and the web editor notification (one POST, no token, no trace).

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "apps/usd_editor/model/tests/scripted_helper_fixture.hpp"

namespace tovel::editor {
namespace {

// Each test scripts the helper's answers or stands up its own web server, then drives the round
// trip through the model and waits for what it leaves behind.
class OpenSceneRoundTripTest : public ScriptedHelperFixture {};

TEST_F(OpenSceneRoundTripTest, AHelperThatClosesFailsTheOpenAtOnce) {
    // The second line would accept a repeated open, so a resend would show up as a second command
    // and not just as another failure.
    script({"EXIT 9", "{\"accepted\":true,\"revision\":3,\"message\":\"opened twice\"}"});
    EditorModel& editor = model();
    const EditorConfiguration& configuration = editor.configuration();
    std::shared_ptr<PersistentEditClient> helper =
        editor.persistentEditClient(configuration.resolvedHelperPath(configuration.editClientPath));
    editor.openSceneRoundTrip().sendOpenScene(helper, "open-scene\t/work/Other/Scenes/Main.usda",
                                              "/work/Other/Scenes/Main.usda", std::string("/work/Other"));
    // Only the prefix is matched, which leaves the reason after it free. The checks below do not
    // wait again, so the opening state must already be reset when this status is seen.
    ASSERT_TRUE(waitUntil([&] { return editor.status().rfind("Open scene failed: ", 0) == 0; }));
    EXPECT_EQ(commands().size(), 1u);
    EXPECT_FALSE(editor.projectConnectionInFlight());
    EXPECT_FALSE(editor.stageRefreshInFlight());
    EXPECT_FALSE(editor.viewportProjectTransitionInFlight());
    EXPECT_EQ(editor.projectTransitionMessage(), "");
}

TEST_F(OpenSceneRoundTripTest, TheWebEditorGetsOnePostWithoutToken) {
    QTcpServer server;
    // Port 0 lets the system pick a free port, which is read back for the URL below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QByteArray request;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&request, socket] {
            request += socket->readAll();
            // TCP may deliver the request in pieces, so the answer waits for the blank line after
            // the headers and the brace that closes the JSON body.
            if (request.contains("\r\n\r\n") && request.endsWith("}")) {
                socket->write("HTTP/1.1 500 Boom\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            }
        });
    });
    EditorModel& editor = model();
    // A known text to compare with at the end: a message set by a failed notification would
    // replace it.
    editor.setStatus("steady");
    const std::string url = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/api/open-scene";
    editor.openSceneRoundTrip().notifyWebEditor(url, R"({"scene":"Scenes/Main.usda","revision":4})");
    ASSERT_TRUE(waitUntil([&] { return request.endsWith("}"); }));
    EXPECT_TRUE(request.startsWith("POST /api/open-scene HTTP/1.1\r\n"));
    EXPECT_TRUE(request.contains("application/json"));
    // Header names are case-insensitive, hence the lowercase copy.
    EXPECT_FALSE(request.toLower().contains("authorization"));
    // Unreachable: nothing listens there. The request ends (and is gone)
    // before the status is looked at.
    const QPointer<QNetworkReply> refused =
        editor.openSceneRoundTrip().notifyWebEditor("http://127.0.0.1:1/api/open-scene", "{}");
    // The pointer turns null when the reply is deleted. It must start out set, or the wait below
    // would pass without a request having been made.
    ASSERT_FALSE(refused.isNull());
    ASSERT_TRUE(waitUntil([&] { return refused.isNull(); }));
    EXPECT_EQ(editor.status(), "steady");
}

}  // namespace
}  // namespace tovel::editor
