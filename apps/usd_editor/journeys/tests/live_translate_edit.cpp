// Select Crate in the hierarchy, type a new translation Y, press Return:
// the crate's pixels move in the viewport and a layer file holds the typed
// text exactly, edit after edit. Whether the mesh moved is judged with
// nothing selected (a Ctrl-click on its row), so the gizmo and the outline
// cannot pass for it. The run prints the 95th percentile of the time from
// the key that completes a value to the picture the edit leaves: where
// frames stream anyway the crate is eased to its place over a frame and the
// gizmo leads it, so the first changed picture alone could time the gizmo.
//
// Then the Ground, a mesh prim the scene also holds as the mesh it cooks
// to: translation X typed to 2 moves it aside, typed to 0 puts it back
// where it was drawn at first.

#include <algorithm>
#include <iostream>
#include <regex>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"

namespace tovel::editor::journeys {
namespace {

// The crate's translation as a layer holds it once the value is saved.
std::regex savedTranslate(const std::string& y) {
    return std::regex("xformOp:translate = \\(-1\\.5, " + std::regex_replace(y, std::regex("\\."), "\\.") + ", 0\\)");
}

TEST(Journey, ATypedTranslationMovesTheCrateAndIsSavedAsTyped) {
    JourneySession session("live-translate-edit");
    session.start();
    XDisplay& x = session.x();
    // The scene opens with World selected.
    session.deselectInHierarchy("/World", false);
    QImage unselected = session.settledViewport();
    session.pictures().save("nothing-selected", unselected);

    // Twenty edits, so that the 95th percentile is a percentile (of six it
    // would be the slowest).
    std::vector<double> milliseconds, firstChange;
    for (const std::string value : {"1.25", "2", "1.5", "0.75", "1.1", "1.75", "0.5", "1.3", "2.25", "0.9", "1.6",
                                    "1.05", "1.85", "0.65", "1.4", "2.1", "0.8", "1.15", "1.95", "1.45"}) {
        session.selectInHierarchy("/World/Crate");
        // All but the last key first, so that the time counts from the key
        // that completes the value (the viewport changes only once Return
        // sends it), not from the typing before it.
        session.typeIntoField("translation Y", value.substr(0, value.size() - 1));
        const QImage before = session.settledViewport();
        const auto lastKey = Clock::now();
        x.type(value.substr(value.size() - 1));
        x.key("Return");
        const auto changed = session.waitForViewportToSettle(before, lastKey);
        ASSERT_TRUE(changed) << "the viewport never changed and settled after typing " << value;
        milliseconds.push_back(changed->finalSeen.count() * 1000);
        firstChange.push_back(changed->firstSeen.count() * 1000);
        session.pictures().save("window-typed-" + value, x.grab(session.windowRect()));
        const auto [saved, text] = session.waitForFile(
            kAllLayers, [&value](const std::string& file) { return std::regex_search(file, savedTranslate(value)); });
        EXPECT_TRUE(saved) << "no layer holds translation Y " << value << ":\n" << text;

        session.deselectInHierarchy("/World/Crate");
        const auto moved = session.waitForViewportChange(unselected, 200);
        EXPECT_TRUE(moved) << "with nothing selected, the crate stands where it stood before " << value
                           << " was typed";
        unselected = session.settledViewport();
        session.pictures().save("nothing-selected-" + value, unselected);
    }

    const auto p95 = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times[std::min(times.size() - 1, (times.size() * 95 + 99) / 100 - 1)];
    };
    std::sort(milliseconds.begin(), milliseconds.end());
    const long late = std::count_if(milliseconds.begin(), milliseconds.end(), [](double ms) { return ms > 2000; });
    std::cout << "live edit, " << journeyRunLabel() << ": p95 from the value's last key to the picture it leaves "
              << p95(milliseconds) << " ms over " << milliseconds.size()
              << " edits (goal: 3 frames, 50 ms at 60 Hz); median " << milliseconds[milliseconds.size() / 2]
              << " ms; slowest " << milliseconds.back() << " ms; " << late
              << " took more than 2 s; to the first changed pixels p95 " << p95(firstChange) << " ms"
              << std::endl;
}

TEST(Journey, ATypedTranslationMovesTheGroundMeshAsideAndBack) {
    JourneySession session("live-translate-ground");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QImage first = session.settledViewport();
    session.pictures().save("ground-where-it-was", first);
    ASSERT_GT(groundSpread(first), kCheckered) << "the ground is not drawn checkered to begin with";

    for (const std::string typed : {"2", "0"}) {
        session.selectInHierarchy("/World/Ground");
        session.typeIntoField("translation X", typed);
        x.key("Return");
        const std::string expected = "(" + typed + ", 0, 0)";
        const auto place = [](const std::string& all) {
            return winning(layersByStrength(all), "/World/Ground", "xformOp:translate");
        };
        const auto [held, layers] = session.waitForFile(kAllLayers, [&](const std::string& all) {
            const std::optional<Winning> won = place(all);
            return won && won->value == expected;
        });
        EXPECT_TRUE(held) << "the Ground's translation that wins is " << described(place(layers)) << ", not "
                          << expected << ":\n" << layers;

        session.deselectInHierarchy("/World/Ground");
        if (typed == "2") {
            EXPECT_TRUE(session.waitForViewportChange(first, kSameView)) << "the Ground is drawn where it was";
            const QImage aside = session.settledViewport();
            session.pictures().save("ground-aside", aside);
            EXPECT_TRUE(differsByMore(aside, first, kSameView, kSameViewLevels))
                << "the Ground is drawn where it was once the picture settled";
            // Moved, not lost: its checkers still fill the foreground.
            EXPECT_GT(groundSpread(aside), kCheckered) << "the Ground moved aside is not drawn";
        } else {
            const auto [back, picture] = session.waitForViewportLike(first, kSameView, kSameViewLevels);
            session.pictures().save("ground-back", picture);
            EXPECT_TRUE(back) << "typed back to 0, the Ground is not drawn where it was";
        }
    }
}

}  // namespace
}  // namespace tovel::editor::journeys
