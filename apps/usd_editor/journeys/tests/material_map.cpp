// The ground's base colour map taken away and given back in its material's
// inspector, as a person does it: the material found with the project
// pane's search and its tile clicked, then the Base Color Map field's
// picker opened and "None" chosen, and the picker opened again and the
// stage's checker texture chosen. Without its map the ground is drawn in one
// colour (its checkers gone, the crate where it was), the layers connect no
// texture to the surface's base colour where that wins over the root
// layer's connection, and the slot still says None once the stage read
// again after the edit has landed; with the map given back the checkers,
// the slot's name and the connection return, the connection to a node
// reading the image by the path the project's layers use, relative to them.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"
#include "apps/usd_editor/journeys/material_inspector.hpp"
#include "apps/usd_editor/journeys/screen_area.hpp"

namespace tovel::editor::journeys {
namespace {

constexpr const char* kMaterial = "/World/Looks/Checker";
const QString kSlot = QStringLiteral("Base Color Map");

// --- What the layers hold -----------------------------------------------

// The texture node the material's surface takes its base colour from where
// the layers' opinion wins; "" when it takes it from none (the winning
// opinion connects nothing, or none is left).
struct BaseColourSource {
    std::string node;
    std::string file;  // the node's winning file, as the layer writes it
    std::string told;  // the connection and where it wins, for messages
};

BaseColourSource baseColourSource(const std::string& allLayers) {
    const std::vector<Layer> layers = layersByStrength(allLayers);
    const std::optional<Winning> connection =
        winning(layers, surfaceShader(layers, kMaterial), "inputs:diffuseColor.connect");
    BaseColourSource source{"", "", described(connection)};
    if (!connection) return source;
    const std::size_t open = connection->value.find('<');
    const std::size_t dot = connection->value.find('.', open);
    if (open == std::string::npos || dot == std::string::npos) return source;
    source.node = connection->value.substr(open + 1, dot - open - 1);
    if (const std::optional<Winning> file = winning(layers, source.node, "inputs:file")) source.file = file->value;
    return source;
}

// Whether the base colour comes from the sample's own image, named as the
// project's layers name their files: from the layer's folder, Scenes/, so
// the project reads it wherever it is moved or copied to.
bool readsChecker(const BaseColourSource& source) { return source.file == "@../Textures/checker.png@"; }

// --- What the inspector shows ----------------------------------------------

// The name the Base Color Map field shows: the label inside it, right of
// the slot's title.
QString mapShown(const ProbeTree& tree) {
    const ProbeNode* shown = besideLabel(tree, kSlot, "QLabel");
    return shown == nullptr ? QStringLiteral("(no such field)") : shown->name;
}

std::function<bool(const ProbeTree&)> mapShowing(const QString& name) {
    return [name](const ProbeTree& tree) { return mapShown(tree) == name; };
}

// A row of the open picker whose title (its first line) is `title`.
const ProbeNode* pickerRow(const ProbeTree& tree, const QString& title) {
    return tree.find([&](const ProbeNode& node) {
        return isItem(node) && node.name.section('\n', 0, 0) == title && tree.inside(node, "AssetPickerPopup");
    });
}

// Opens the Base Color Map's picker with the button at its field's end and
// chooses its row titled `title` (a picture of the open picker, once it has
// drawn that row, kept as `picture`).
void chooseMap(JourneySession& session, const QString& title, const std::string& picture) {
    XDisplay& x = session.x();
    const QImage closed = x.grab(x.screen());
    x.click(controlRect(session, kSlot, "QToolButton").center());
    const ProbeTree open = session.editor().waitForTree(
        [&title](const ProbeTree& tree) { return pickerRow(tree, title) != nullptr; },
        "the Base Color Map's picker never listed " + title.toStdString());
    const QRect row = pickerRow(open, title)->rect;
    const auto [drawn, shown] = waitForScreenArea(x, closed, row, 16, [&row](long differing) {
        return differing > static_cast<long>(row.width()) * row.height() / 20;
    });
    session.pictures().save(picture, shown);
    EXPECT_TRUE(drawn) << "the picker never drew its row " << title.toStdString();
    x.click(row.center());
    session.waitForNoNode([](const ProbeNode& node) { return node.object == "AssetPickerPopup"; },
                          "the picker closed once a row was chosen");
}

// --- What the viewport draws -------------------------------------------------

// The viewport once it shows `holds` of the ground (waited for as a person
// waits for it) and then holds still, kept as `picture`.
QImage groundOnceItShows(JourneySession& session, const std::function<bool(double spread)>& holds,
                         const std::string& what, const std::string& picture) {
    session.waitForViewportWhere([&holds](const QImage& shown) { return holds(groundSpread(shown)); }, what);
    const QImage settled = session.settledViewport();
    session.pictures().save(picture, settled);
    return settled;
}

// Once the stage read again after the edit (the `before`-th refresh was the
// last before it) has landed, the slot still shows `name`.
void expectMapAfterRefresh(JourneySession& session, std::size_t before, const QString& name,
                           const std::string& picture) {
    ASSERT_TRUE(refreshLandedAfter(session, before)) << "no stage refresh landed after the map was chosen";
    const ProbeTree after = session.probe();
    session.pictures().save(picture, session.x().grab(session.x().screen()));
    EXPECT_EQ(mapShown(after).toStdString(), name.toStdString())
        << "the Base Color Map went back once the stage was read again";
}

TEST(Journey, TheBaseColourMapIsTakenAwayAndGivenBackInTheMaterialInspector) {
    JourneySession session("material-map");
    startOnMaterialInspector(session, "Checker");
    session.editor().waitForTree(mapShowing("checker"), "the Base Color Map never showed the checker texture");
    const QImage textured = session.settledViewport();
    session.pictures().save("textured", textured);
    const std::optional<QRect> crate = orangeCrateArea(textured);
    ASSERT_TRUE(crate) << "no orange crate in the viewport";
    ASSERT_GT(groundSpread(textured), kCheckered) << "the ground is not drawn checkered to begin with";
    ASSERT_TRUE(readsChecker(baseColourSource(session.fileText(kAllLayers))))
        << "the sample's ground does not take its base colour from checker.png";

    // 1. "None" chosen in the picker: the map goes.
    std::size_t refreshes = stageRefreshesIn(session.log());
    chooseMap(session, "None", "picker-with-map");
    const auto [cleared, clearedLayers] = session.waitForFile(
        kAllLayers, [](const std::string& all) { return baseColourSource(all).node.empty(); });
    EXPECT_TRUE(cleared) << "the base colour of " << kMaterial << "'s surface still connects "
                         << baseColourSource(clearedLayers).told << ":\n" << clearedLayers;
    const QImage plain = groundOnceItShows(
        session, [](double spread) { return spread < kPlain; }, "the ground without its checkers", "plain");
    EXPECT_TRUE(nearlySameArea(orangeCrateArea(plain), crate)) << "the crate is not drawn where it was";
    expectMapAfterRefresh(session, refreshes, "None", "cleared-refreshed");

    // 2. The stage's texture of the checker image chosen in the picker (it
    // lists the image the ground read, by the file's name): the map comes
    // back.
    refreshes = stageRefreshesIn(session.log());
    chooseMap(session, "checker", "picker-without-map");
    const auto [given, givenLayers] = session.waitForFile(
        kAllLayers, [](const std::string& all) { return readsChecker(baseColourSource(all)); });
    const BaseColourSource source = baseColourSource(givenLayers);
    EXPECT_TRUE(given) << "the base colour of " << kMaterial << "'s surface connects " << source.told
                       << ", reading '" << source.file << "', not @../Textures/checker.png@:\n" << givenLayers;
    const QImage again = groundOnceItShows(
        session, [](double spread) { return spread > kCheckered; }, "the ground checkered again", "textured-again");
    // The same image on the same ground: drawn as it was at the start.
    const QRect band = gardenGroundBand(textured);
    const long changed = differingPixels(textured.copy(band), again.copy(band), 24);
    EXPECT_LT(changed, static_cast<long>(band.width()) * band.height() / 20)
        << "the ground is not drawn as it was with its map: " << changed << " of its pixels differ";
    EXPECT_TRUE(nearlySameArea(orangeCrateArea(again), crate)) << "the crate is not drawn where it was";
    expectMapAfterRefresh(session, refreshes, "checker", "given-refreshed");
}

}  // namespace
}  // namespace tovel::editor::journeys
