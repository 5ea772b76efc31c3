// The label column of a property row: a one-line name too long for its
// column ends in "…" (its full text kept), a wrapped one is drawn whole.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/labels/elided_label.hpp"
#include "apps/usd_editor/inspector/property_row_layout.hpp"

namespace tovel::editor {
namespace {

TEST(InspectorPropertyRowLayout, AOneLineNameTooLongForItsColumnEndsInAnEllipsis) {
    widgetTestApplication();
    const QString longName = QStringLiteral("Generate Lightmap UVs For Every Imported Submesh");
    struct Case {
        const char* name;
        QString text;
        bool wrapped;
        bool elided;
    };
    const std::vector<Case> cases{
        {"short name", QStringLiteral("Scale"), false, false},
        {"long name", longName, false, true},
        {"long name that may wrap", longName, true, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QWidget widget;
        const InspectorPropertyRowLayout layout = layoutPropertyRow(widget);
        layout.name->setText(row.text);
        layout.name->setWordWrap(row.wrapped);
        widget.resize(260, 40);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        auto* label = qobject_cast<ElidedLabel*>(layout.name);
        ASSERT_NE(label, nullptr);
        // The row's width is kept: the name never pushes the editor column.
        EXPECT_LE(label->mapTo(&widget, QPoint(label->width(), 0)).x(), layout.editorColumn->x());
        const QString shown = label->shownText();
        EXPECT_EQ(label->text(), row.text);
        EXPECT_EQ(shown.endsWith(QChar(0x2026)), row.elided) << shown.toStdString();
        EXPECT_EQ(shown == row.text, !row.elided);
        if (row.elided) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        }
    }
}

}  // namespace
}  // namespace tovel::editor
