// A worker's post reaches the GUI thread while the mailbox stands; once it
// has gone, what was posted and not yet run never runs, and later posts do
// nothing.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/usd_editor/model/background/gui_thread_mailbox.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

void drain() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

TEST(GuiThreadMailbox, PostsRunOnTheGuiThreadOnlyWhileTheMailboxStands) {
    qtTestApplication();
    std::vector<std::string> ran;
    std::optional<GuiThreadMailbox::Post> kept;
    {
        GuiThreadMailbox mailbox;
        kept = mailbox.post();
        const std::thread::id gui = std::this_thread::get_id();
        std::thread([&, post = mailbox.post()] {
            post([&] { ran.push_back(std::this_thread::get_id() == gui ? "first on the GUI thread" : "elsewhere"); });
        }).join();
        EXPECT_TRUE(ran.empty());  // nothing runs before the GUI thread takes it
        drain();
        EXPECT_EQ(ran, std::vector<std::string>{"first on the GUI thread"});
        // Posted, then the mailbox goes before the event loop runs it.
        std::thread([post = mailbox.post(), &ran] { post([&] { ran.push_back("never"); }); }).join();
    }
    drain();
    // A post that outlived its mailbox does nothing.
    std::thread([&] { (*kept)([&] { ran.push_back("never either"); }); }).join();
    drain();
    EXPECT_EQ(ran, std::vector<std::string>{"first on the GUI thread"});
}

}  // namespace
}  // namespace tovel::editor
