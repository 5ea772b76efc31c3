// The hierarchy as a person reads it: by what its list draws. Every row the
// editor lists is drawn as a band of ink (its icon and name) on the list's
// background. A rename typed into the row's field draws the row's longer
// name where its short one was, the other rows as they were; a duplicate
// draws one band more, right below its source and as long; a collapse of
// World leaves only World's band, the rows below it gone back to the
// background, and the expand draws them again as they were.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_delegate.hpp"
#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"
#include "apps/usd_editor/journeys/screen_area.hpp"

namespace tovel::editor::journeys {
namespace {

// Far longer drawn than "Crate", so its row's ink reaches farther right.
const QString kLongName = QStringLiteral("CrateWithAMuchLongerName");

// Ink: a pixel that strays from the list's background by more than this in
// some channel (text is antialiased; its strokes' cores stray far more).
constexpr int kInk = 60;

// The list's background: its commonest colour (the rows are short lines of
// text on it, with room to spare below them in Garden).
QRgb backgroundOf(const QImage& list) {
    std::map<QRgb, long> counts;
    for (int y = 0; y < list.height(); y += 2) {
        for (int x = 0; x < list.width(); x += 2) ++counts[list.pixel(x, y)];
    }
    return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
               return a.second < b.second;
           })->first;
}

bool isInk(QRgb pixel, QRgb background) {
    return std::abs(qRed(pixel) - qRed(background)) > kInk || std::abs(qGreen(pixel) - qGreen(background)) > kInk ||
           std::abs(qBlue(pixel) - qBlue(background)) > kInk;
}

// One drawn row: the lines of the list's picture its ink spans, and the
// ink's rightmost column.
struct Band {
    int top = 0;
    int bottom = 0;
    int right = 0;
};

// The bands of ink, top to bottom. Lines of ink less than a few pixels
// apart are one band (a name's letters and its icon are not all as tall).
std::vector<Band> bandsOf(const QImage& list) {
    const QRgb background = backgroundOf(list);
    std::vector<Band> bands;
    int lastInk = -100;
    for (int y = 0; y < list.height(); ++y) {
        int right = -1;
        for (int x = 0; x < list.width(); ++x) {
            if (isInk(list.pixel(x, y), background)) right = x;
        }
        if (right < 0) continue;
        if (bands.empty() || y - lastInk > 4) bands.push_back(Band{y, y, right});
        bands.back().bottom = y;
        bands.back().right = std::max(bands.back().right, right);
        lastInk = y;
    }
    return bands;
}

// The band drawn within the row `row` (list coordinates); none when no band is.
std::optional<Band> bandIn(const std::vector<Band>& bands, const QRect& row) {
    for (const Band& band : bands) {
        if (band.top >= row.top() && band.bottom <= row.bottom()) return band;
    }
    return std::nullopt;
}

std::string described(const std::vector<Band>& bands) {
    std::string text = std::to_string(bands.size()) + " bands:";
    for (const Band& band : bands) {
        text += " [" + std::to_string(band.top) + "-" + std::to_string(band.bottom) + " to x " +
                std::to_string(band.right) + "]";
    }
    return text;
}

// How many rows the hierarchy lists on the screen now.
long rowsListed(JourneySession& session) {
    const ProbeTree tree = session.probe();
    return std::count_if(tree.nodes().begin(), tree.nodes().end(), [&tree](const ProbeNode& node) {
        return isItem(node) && !node.offscreen && tree.inside(node, "hierarchyList");
    });
}

class HierarchyDrawn {
public:
    explicit HierarchyDrawn(JourneySession& session)
        : session_(session),
          list_(session.rectOf([](const ProbeNode& node) { return node.object == "hierarchyList"; },
                               "the hierarchy's list")) {}

    // A row's rectangle in the list's pictures.
    QRect row(const std::string& path) { return session_.hierarchyRow(path).translated(-list_.topLeft()); }

    // The list's picture once `holds` accepts its bands, the pointer away
    // from it (a row under the pointer is drawn lit); the picture at the
    // cap when it never does.
    std::pair<bool, QImage> waitForBands(const std::function<bool(const std::vector<Band>&)>& holds) {
        return waitForList([&holds](const QImage& shown) { return holds(bandsOf(shown)); });
    }
    std::pair<bool, QImage> waitForList(const std::function<bool(const QImage&)>& holds) {
        XDisplay& x = session_.x();
        x.moveTo(x.screen().bottomRight() - QPoint(2, 2));
        return waitForScreenAreaWhere(x, list_, holds);
    }

    QPoint onScreen(QPoint inList) const { return list_.topLeft() + inList; }

private:
    JourneySession& session_;
    QRect list_;
};

TEST(Journey, TheHierarchyDrawsRenamesDuplicatesAndCollapses) {
    JourneySession session("hierarchy-drawn");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    HierarchyDrawn hierarchy(session);

    // Each listed row is one band.
    const long listed = rowsListed(session);
    const auto [banded, before] = hierarchy.waitForBands(
        [listed](const std::vector<Band>& bands) { return static_cast<long>(bands.size()) == listed; });
    session.pictures().save("list-as-opened", before);
    const std::vector<Band> bandsBefore = bandsOf(before);
    ASSERT_TRUE(banded) << "the list draws " << described(bandsBefore) << " for " << listed << " rows";
    const QRect crateRow = hierarchy.row("/World/Crate");
    const std::optional<Band> crate = bandIn(bandsBefore, crateRow);
    ASSERT_TRUE(crate) << "no band in Crate's row: " << described(bandsBefore);

    // Renamed in the row's field: the row draws the longer name, every other
    // row as it was.
    session.chooseRowMenuItem("/World/Crate", "Rename...");
    session.waitForNode([](const ProbeNode& node) { return node.className == "QLineEdit" && node.focus; },
                        "the rename field");
    x.key("a", Modifiers{true, false, false});
    x.type(kLongName.toStdString());
    x.key("Return");
    const std::string longPath = "/World/" + kLongName.toStdString();
    session.waitForNode([](const ProbeNode& node) { return isRow(node, kLongName); }, "the renamed row");
    const auto [renamedInLayers, layers] = session.waitForFile(kAllLayers, [](const std::string& text) {
        return defines(text, kLongName.toStdString()) && !defines(text, "Crate");
    });
    EXPECT_TRUE(renamedInLayers) << layers;
    session.deselectInHierarchy(longPath);
    const QRect renamedRow = hierarchy.row(longPath);
    // The name drawn is longer than "Crate" by 19 letters: a few pixels each.
    const auto longer = [&](const std::vector<Band>& bands) {
        const std::optional<Band> band = bandIn(bands, renamedRow);
        return bands.size() == bandsBefore.size() && band && band->right > crate->right + 19 * 3;
    };
    const auto [renamed, afterRename] = hierarchy.waitForBands(longer);
    session.pictures().save("list-renamed", afterRename);
    const std::vector<Band> bandsRenamed = bandsOf(afterRename);
    EXPECT_TRUE(renamed) << "the renamed row does not draw its longer name: Crate's ink ended at x " << crate->right
                         << ", now " << described(bandsRenamed);
    EXPECT_EQ(renamedRow, crateRow) << "the renamed row moved";
    QImage othersBefore = before;
    QImage othersAfter = afterRename;
    for (QImage* picture : {&othersBefore, &othersAfter}) {
        for (int y = crateRow.top(); y <= crateRow.bottom(); ++y) {
            for (int column = 0; column < picture->width(); ++column) picture->setPixel(column, y, 0);
        }
    }
    EXPECT_LE(differingPixels(othersBefore, othersAfter, 16), 10) << "the rename redrew other rows otherwise";

    // Duplicated with Ctrl+D: one band more, right below the renamed row,
    // as long a name as its source's (its copy's name ends in a number).
    session.selectInHierarchy(longPath);
    x.key("d", Modifiers{true, false, false});
    const auto isCopy = [](const ProbeNode& node) {
        return isItem(node) && node.name.startsWith(kLongName) && node.name != kLongName;
    };
    const QString copy = session.waitForNode(isCopy, "the duplicate's row").find(isCopy)->name;
    EXPECT_TRUE(session.waitForFile(kAllLayers, [&copy](const std::string& text) {
        return defines(text, copy.toStdString());
    }).first);
    session.deselectInHierarchy("/World/" + copy.toStdString());
    const QRect copyRow = hierarchy.row("/World/" + copy.toStdString());
    const int sourceRight = bandIn(bandsRenamed, renamedRow).value_or(Band{}).right;
    const auto copied = hierarchy.waitForBands([&](const std::vector<Band>& bands) {
        const std::optional<Band> band = bandIn(bands, copyRow);
        return bands.size() == bandsBefore.size() + 1 && band && band->right >= sourceRight;
    });
    const bool duplicated = copied.first;
    const QImage& afterCopy = copied.second;
    session.pictures().save("list-duplicated", afterCopy);
    const std::vector<Band> bandsCopied = bandsOf(afterCopy);
    EXPECT_TRUE(duplicated) << "the duplicate is not drawn as a band as long as its source's (ink to x "
                            << sourceRight << ") in its row " << copyRow.top() << "-" << copyRow.bottom() << ": "
                            << described(bandsCopied);
    EXPECT_EQ(copyRow.top(), renamedRow.bottom() + 1) << "the duplicate's row is not right below its source";
    EXPECT_GT(bandsCopied.back().bottom, bandsBefore.back().bottom + HierarchyRowDelegate::kRowHeight / 2)
        << "the list does not reach a row lower: " << described(bandsCopied);

    // World collapsed with its disclosure: World's band alone, the rows
    // below it back to the background.
    const QRect worldRow = hierarchy.row("/World");
    x.click(hierarchy.onScreen(HierarchyRowDelegate::disclosureRect(worldRow, 0).center()));
    const auto [collapsed, afterCollapse] = hierarchy.waitForBands(
        [&](const std::vector<Band>& bands) { return bands.size() == 1 && bandIn(bands, worldRow); });
    session.pictures().save("list-collapsed", afterCollapse);
    EXPECT_TRUE(collapsed) << "collapsed, the list still draws " << described(bandsOf(afterCollapse));
    session.waitForNoNode([&copy](const ProbeNode& node) { return isRow(node, copy) && !node.offscreen; },
                          "the duplicate's row shown");

    // Expanded again: the rows drawn as they were before the collapse.
    x.click(hierarchy.onScreen(HierarchyRowDelegate::disclosureRect(worldRow, 0).center()));
    const auto [asBefore, shown] = hierarchy.waitForList(
        [&afterCopy](const QImage& now) { return differingPixels(now, afterCopy, 16) <= 10; });
    session.pictures().save("list-expanded", shown);
    EXPECT_TRUE(asBefore) << "expanded again, the list draws " << described(bandsOf(shown)) << ", not as before the "
                          << "collapse: " << described(bandsCopied);
}

}  // namespace
}  // namespace tovel::editor::journeys
