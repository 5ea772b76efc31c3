// The palette follows the application's palette as it changes, and the
// destination texts arrive whole through the client's flat interface.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

#include "apps/usd_editor/model/settings/window_chrome.hpp"
#include "apps/usd_editor/connection/tests/widget_application.hpp"

namespace tovel::editor {
namespace {


TEST(WindowChrome, PaletteFollowsTheApplicationPalette) {
    // The palette calls below need a running application, so this comes first; the helper makes it
    // once and hands back the same one on later calls.
    widgetTestApplication();
    // The application palette is shared by the whole process, so it is kept here and put back at
    // the end. A failed EXPECT does not leave the function, so the restore is still reached.
    const QPalette before = QGuiApplication::palette();
    for (const bool dark : {false, true}) {
        QPalette palette = before;
        const auto set = [&](QPalette::ColorRole role, int shade) {
            // Only the Active group is written. The dark pass takes a quarter of each shade in
            // whole numbers: 240 becomes 60 and 250 becomes 62. The six shades stay distinct in
            // both passes, so a getter reading another of these roles fails.
            palette.setColor(QPalette::Active, role, dark ? QColor(shade / 4, shade / 4, shade / 4) : QColor(shade, shade, shade));
        };
        set(QPalette::Window, 240);
        set(QPalette::Base, 250);
        set(QPalette::Mid, 160);
        set(QPalette::Button, 230);
        set(QPalette::PlaceholderText, 120);
        set(QPalette::Highlight, 200);
        QGuiApplication::setPalette(palette);
        EXPECT_EQ(vornWindowBackgroundColor(), palette.color(QPalette::Active, QPalette::Window));
        EXPECT_EQ(vornTextBackgroundColor(), palette.color(QPalette::Active, QPalette::Base));
        EXPECT_EQ(vornSeparatorColor(), palette.color(QPalette::Active, QPalette::Mid));
        EXPECT_EQ(vornControlBackgroundColor(), palette.color(QPalette::Active, QPalette::Button));
        EXPECT_EQ(vornQuaternaryLabelColor(), palette.color(QPalette::Active, QPalette::PlaceholderText));
        EXPECT_EQ(vornSelectedControlColor(), palette.color(QPalette::Active, QPalette::Highlight));
    }
    QGuiApplication::setPalette(before);
}

TEST(WindowChrome, DestinationCopyComesWholeFromTheClient) {
    for (const client::DestinationKind kind : {client::DestinationKind::project, client::DestinationKind::workspace}) {
        const client::DestinationPickerCopy& core = client::destination_picker_copy(kind);
        // The expected value is filled by position, so these fields must stay in the member order
        // of VornDestinationCopy.
        EXPECT_EQ(sharedDestinationCopy(kind),
                  (VornDestinationCopy{core.title, core.subtitle, core.search_placeholder, core.loading_label,
                                       core.empty_title, core.error_title, core.primary_label, core.current_label,
                                       core.retry_label, core.cancel_label, core.create_label}));
    }
}

}  // namespace
}  // namespace tovel::editor
