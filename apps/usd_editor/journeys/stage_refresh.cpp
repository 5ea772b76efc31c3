/*
 * Checks that a stage refresh leaves the edited row and the drawing as they were. It goes in
 * stages: the log must show the refresh landed, then the row must be selected, and then the
 * viewport is compared once settled; looking earlier could judge the old stage.
 */
#include "apps/usd_editor/journeys/stage_refresh.hpp"

#include <gtest/gtest.h>

namespace tovel::editor::journeys {

QImage expectShownAsBeforeTheRefresh(JourneySession& session, std::size_t refreshes, const QString& row,
                                     const QImage& shown, long edited, std::string* log) {
    const auto [landed, text] = session.waitForFileAt(
        session.editor().logFile(),
        [refreshes](const std::string& file) { return stageRefreshLandedAfter(file, refreshes); });
    if (log) *log = text;
    EXPECT_TRUE(landed) << "no stage refresh after the edit landed:\n" << text;
    if (!landed) return QImage();
    const ProbeTree tree = session.waitForNode(
        [&row](const ProbeNode& node) { return isRow(node, row) && node.selected; },
        "the row " + row.toStdString() + " selected after the refresh");
    long rows = 0;
    // Counts over the whole tree, rows scrolled away included, so a duplicate out of view is
    // noticed.
    for (const ProbeNode& node : tree.nodes()) rows += isRow(node, row) ? 1 : 0;
    EXPECT_EQ(rows, 1) << "the rows named " << row.toStdString();
    const QImage refreshed = session.settledViewport();
    session.pictures().save("after-refresh", refreshed);
    // An edit of 5000 pixels allows 500 to differ; below 10 the division gives 0, so none may.
    EXPECT_LE(differingPixels(refreshed, shown, 8), edited / 10)
        << "the refresh changed the drawing (" << edited << " pixels are the edit's)";
    return refreshed;
}

}  // namespace tovel::editor::journeys
