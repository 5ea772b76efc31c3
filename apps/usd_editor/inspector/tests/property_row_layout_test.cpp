// The inspector's two-column row: the label column takes 40 % of the width
// left after the 8-point gap, rounded down, the editor the rest; both hang
// from the top. A one-line name too long for its column ends in "…" (its
// full text kept), a wrapped one is drawn whole.

#include <gtest/gtest.h>

#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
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
        const PropertyRowParts layout = layoutPropertyRow(widget);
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

// The rows the inspector builds, at widths down to less than the gap: the
// editor always starts the gap after the label column, and a row too
// narrow for both gives each column nothing rather than pushing it out.
TEST(InspectorPropertyRowLayout, TheColumnsSplitTheWidthLeftAfterTheGap) {
    widgetTestApplication();
    struct Case {
        int width;
        int labelWidth;
        int editorX;
        int editorWidth;
    };
    const std::vector<Case> cases{
        {300, 116, 124, 176},  // 292 left: floor(116.8) for the label
        {101, 37, 45, 56},     // 93 left: floor(37.2)
        {28, 8, 16, 12},
        {9, 0, 8, 1},          // 1 left: the label's share rounds down to nothing
        {8, 0, 8, 0},
        {5, 0, 8, 0},          // narrower than the gap
    };
    QWidget host;
    host.resize(400, 100);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.width);
        QWidget widget(&host);
        const PropertyRowParts parts = layoutPropertyRow(widget);
        parts.name->setText(QStringLiteral("Intensity"));
        parts.editor->addWidget(new QLineEdit(parts.editorColumn), 1);
        widget.show();
        widget.setGeometry(0, 0, row.width, 30);
        QWidget* label = parts.name->parentWidget();
        EXPECT_EQ(label->geometry().topLeft(), QPoint(0, 0));
        EXPECT_EQ(label->width(), row.labelWidth);
        EXPECT_EQ(parts.editorColumn->geometry().topLeft(), QPoint(row.editorX, 0));
        EXPECT_EQ(parts.editorColumn->width(), row.editorWidth);
    }
}

// A child with a fixed ideal size.
class Sized final : public QWidget {
public:
    Sized(QSize ideal, QWidget* parent) : QWidget(parent), ideal_(ideal) {}
    QSize sizeHint() const override { return ideal_; }

private:
    QSize ideal_;
};

// Measuring: with no width offered the row is the gap plus its children's
// ideal widths; its height is the taller column's at the column's width,
// so a wrapped label makes it taller where the label is narrow. Placing:
// each column hangs from the top at its own height, and a child's own
// minimum width is kept without moving the editor.
TEST(InspectorPropertyRowLayout, TheRowMeasuresItsColumnsAndHangsThemFromTheTop) {
    widgetTestApplication();
    QWidget host;
    host.resize(400, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    QWidget row(&host);
    auto* layout = new InspectorPropertyRowLayout(&row);
    auto* label = new Sized(QSize(50, 16), &row);
    auto* editor = new Sized(QSize(120, 40), &row);
    layout->addWidget(label);
    layout->addWidget(editor);
    EXPECT_EQ(row.sizeHint(), QSize(8 + 50 + 120, 40));
    EXPECT_EQ(layout->minimumSize().width(), 0);
    row.show();
    row.setGeometry(0, 0, 300, 60);
    EXPECT_EQ(label->geometry(), QRect(0, 0, 116, 16));
    EXPECT_EQ(editor->geometry(), QRect(124, 0, 176, 40));

    // Its own minimum is more than the label column's 36 points.
    label->setMinimumWidth(60);
    row.setGeometry(0, 0, 100, 60);
    EXPECT_EQ(label->geometry(), QRect(0, 0, 60, 16));
    EXPECT_EQ(editor->geometry(), QRect(44, 0, 56, 40));

    QWidget wrapped(&host);
    auto* wrappedLayout = new InspectorPropertyRowLayout(&wrapped);
    auto* name = new QLabel(QStringLiteral("Ambient occlusion strength of every baked light probe"), &wrapped);
    name->setWordWrap(true);
    auto* field = new Sized(QSize(80, 22), &wrapped);
    wrappedLayout->addWidget(name);
    wrappedLayout->addWidget(field);
    ASSERT_TRUE(wrappedLayout->hasHeightForWidth());
    for (const int width : {600, 200, 120}) {
        SCOPED_TRACE(width);
        const int labelWidth = static_cast<int>(0.4 * (width - 8));
        const int expected = std::max(name->heightForWidth(labelWidth), 22);
        EXPECT_EQ(wrapped.heightForWidth(width), expected);
        wrapped.show();
        wrapped.setGeometry(0, 0, width, expected);
        EXPECT_EQ(name->geometry(), QRect(0, 0, labelWidth, name->heightForWidth(labelWidth)));
        EXPECT_EQ(field->geometry(), QRect(labelWidth + 8, 0, width - 8 - labelWidth, 22));
    }
    EXPECT_GT(wrapped.heightForWidth(120), wrapped.heightForWidth(600));
}

}  // namespace
}  // namespace tovel::editor
