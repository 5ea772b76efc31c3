// The header, badges and information rows every asset inspector is built
// from, offscreen at fixed widths.

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/inspector/asset_inspector_parts.hpp"

namespace tovel::editor {
namespace {

// Builds the header, the two-line label and the info rows on bare widgets, without a model or
// window, and reads back their texts, flags and geometry. The fixture holds no state; its set-up
// only calls the shared widget application, since Qt cannot construct a QWidget before a
// QApplication exists. Tests that compare positions first resize and show their host, so that the
// layout has placed the children.
class AssetInspectorHeaderTest : public ::testing::Test {
protected:
    void SetUp() override { widgetTestApplication(); }
};

TEST_F(AssetInspectorHeaderTest, ShowsTheSymbolBeforeTheTitleAndSkipsEmptyBadges) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* header = new AssetInspectorHeader(&host);
    column->addWidget(header);
    header->configure("Crate", "A wooden crate", "shippingbox.fill", {"Store", "", "Free"});
    host.resize(320, 200);
    host.show();
    EXPECT_EQ(header->title()->text(), "Crate");
    EXPECT_EQ(header->subtitle()->fullText(), "A wooden crate");
    EXPECT_EQ(header->badges(), (std::vector<QString>{"Store", "Free"}));
    EXPECT_EQ(header->symbol()->property("symbol").toString(), "shippingbox.fill");
    EXPECT_FALSE(header->symbol()->pixmap().isNull());
    // geometry() is relative to the parent, so this comparison means something only while symbol
    // and title share one.
    EXPECT_LT(header->symbol()->geometry().right(), header->title()->geometry().left());

    // A second item replaces the badges rather than adding to them.
    header->configure("Brick", "", "paintbrush.fill", {"Material", "Reusable"});
    EXPECT_EQ(header->badges(), (std::vector<QString>{"Material", "Reusable"}));
    EXPECT_EQ(header->symbol()->property("symbol").toString(), "paintbrush.fill");
}

TEST_F(AssetInspectorHeaderTest, ALongSubtitleKeepsItsStartAndEndOnTwoLines) {
    TwoLineLabel label;
    // 401 characters, far too wide for two lines of 160 pixels, so the middle must give way to an
    // ellipsis.
    const QString path = "Models/" + QString("VeryLongFolderName/").repeated(20) + "rock_final.glb";
    label.setFullText(path);
    const int width = 160;
    const QString shown = label.shownTextAt(width);
    const QStringList lines = shown.split('\n');
    ASSERT_EQ(lines.size(), 2) << shown.toStdString();
    EXPECT_TRUE(lines.front().startsWith("Models/"));
    EXPECT_TRUE(lines.back().endsWith("rock_final.glb"));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    for (const QString& line : lines) EXPECT_LE(label.fontMetrics().horizontalAdvance(line), width);

    // What fits is shown whole; a path without spaces still breaks.
    EXPECT_EQ(label.shownTextAt(100000).toStdString(), path.toStdString());
    const QString twoLines = "rock_" + QString("x").repeated(60) + ".glb";
    label.setFullText(twoLines);
    // Two thirds of the one-line width is too narrow for one line, but two lines offer four thirds
    // of it, so the name must wrap without losing a character.
    const QString wrapped = label.shownTextAt(label.fontMetrics().horizontalAdvance(twoLines) * 2 / 3);
    EXPECT_EQ(wrapped.count('\n'), 1) << wrapped.toStdString();
    EXPECT_EQ(QString(wrapped).remove('\n').toStdString(), twoLines.toStdString());
}

TEST_F(AssetInspectorHeaderTest, InfoRowsShowNoneForEmptyValuesAndLineUpTheirValues) {
    QWidget card;
    auto* rows = new QVBoxLayout(&card);
    // The boolean decides whether the mouse can select the value's text, as the flags checked
    // below show.
    InspectorInfoValue* kind = addInfoRow(*rows, "Kind", false, &card);
    InspectorInfoValue* source =
        addInfoRow(*rows, "A title far too long for its column of the card", true, &card);
    kind->setValue("Mesh");
    source->setValue("");
    card.resize(420, 200);
    card.show();
    EXPECT_EQ(kind->text(), "Mesh");
    EXPECT_EQ(source->text(), "None");
    EXPECT_FALSE(kind->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(source->textInteractionFlags() & Qt::TextSelectableByMouse);
    // A null name matches any label, so this takes the row's first direct QLabel, which has to be
    // the title.
    const auto* kindTitle = kind->parentWidget()->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(kindTitle->width(), 130);
    // mapTo gives both positions in the card's coordinates; the overlong title must not push its
    // value out of the column.
    EXPECT_EQ(kind->mapTo(&card, QPoint()).x(), source->mapTo(&card, QPoint()).x());
}

}  // namespace
}  // namespace tovel::editor
