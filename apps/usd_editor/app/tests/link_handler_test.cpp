// The link hand-over between two editors over the local socket, and the
// links taken from a command line.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <QSignalSpy>

#include "apps/usd_editor/app/link_handler.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"

namespace tovel::editor {
namespace {

TEST(LinkHandler, LaunchLinksFromArguments) {
    const QList<QUrl> links = VornEditorURLHandler::launchURLs(
        {"vorn-editor://open?p=1", "--scene", "x.usda", "tovel://project/abc", "http://example.com", "vorn://w",
         "VORN://upper"});
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0].toString().toStdString(), "vorn-editor://open?p=1");
    EXPECT_EQ(links[1].toString().toStdString(), "tovel://project/abc");
    EXPECT_EQ(links[2].toString().toStdString(), "vorn://w");
}

TEST(LinkHandler, ASecondEditorHandsItsLinksOver) {
    qtTestApplication();
    TemporaryFolder folder;
    const QString path = QString::fromStdString((folder.path() / "vorn-editor.sock").string());
    EXPECT_FALSE(VornEditorURLHandler::handOver(path, {QUrl("vorn://nobody")}));  // no editor runs

    VornEditorURLHandler running;
    ASSERT_TRUE(running.listen(path));
    QSignalSpy opened(&running, &VornEditorURLHandler::openURL);
    ASSERT_TRUE(VornEditorURLHandler::handOver(path, {QUrl("vorn-editor://open?p=1"), QUrl("tovel://x")}));
    while (opened.count() < 2) ASSERT_TRUE(opened.wait(60000));
    ASSERT_EQ(running.pendingURLs().size(), 2);
    EXPECT_EQ(running.pendingURLs()[1].toString().toStdString(), "tovel://x");

    // A second receiver on the same path finds a live editor and steps back.
    VornEditorURLHandler second;
    EXPECT_FALSE(second.listen(path));
}

TEST(LinkHandler, ASocketLeftByAGoneEditorIsReplaced) {
    qtTestApplication();
    TemporaryFolder folder;
    const QString path = QString::fromStdString((folder.path() / "vorn-editor.sock").string());
    {
        // A socket file whose listener went away without removing it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = path.toLocal8Bit();
        std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    VornEditorURLHandler handler;
    EXPECT_TRUE(handler.listen(path));
}

}  // namespace
}  // namespace tovel::editor
