// The status line: every report signals, the same text again too.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

TEST(StatusLineStore, EveryReportSignalsAndTheLastOneShows) {
    qtTestApplication();
    StatusLineStore status;
    EXPECT_EQ(status.status(), "Ready");
    QSignalSpy changed(&status, &StatusLineStore::statusChanged);
    for (const char* text : {"Queued live edit", "Queued live edit", "Ready", ""}) status.setStatus(text);
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(status.status(), "");
}

}  // namespace
}  // namespace tovel::editor
