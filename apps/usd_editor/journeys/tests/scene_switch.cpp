// Opening another scene of the project as a person does it: the scene's
// tile in Prefabs, then the inspector's Open Stage. The hierarchy names the scene opened and the
// viewport draws it (the lighting scene has no geometry of its own), and
// opening Main again draws Main as it was. No open ever names a scene the
// server does not serve.

#include <QAccessible>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

// Selects the Prefabs tile named `name` and opens it with the inspector's
// Open Stage; waits for the hierarchy's title to name `title`.
void openScene(JourneySession& session, const QString& name, const QString& title) {
    session.x().click(session
                          .rectOf(
                              [&name](const ProbeNode& node) {
                                  return static_cast<QAccessible::Role>(node.role) == QAccessible::ListItem &&
                                         node.name == name;
                              },
                              "the " + name.toStdString() + " tile")
                          .center());
    session.x().click(session
                          .rectOf([](const ProbeNode& node) { return node.name == "Open Stage"; },
                                  "the inspector's Open Stage")
                          .center());
    session.waitForNode([&title](const ProbeNode& node) { return node.object == "hierarchyTitle" && node.name == title; },
                        "the hierarchy titled " + title.toStdString());
}

TEST(Journey, AnotherSceneOpensInTheRunningViewportAndBack) {
    JourneySession session("scene-switch");
    session.start();
    const QImage main = session.settledViewport();

    openScene(session, "Lighting", "Lighting.usda");
    const QImage lighting = session.waitForViewportWhere(
        [&main](const QImage& shown) { return differsByMore(shown, main, main.width() * main.height() / 4, 8); },
        "the lighting scene (no crate, no ground)");
    session.pictures().save("lighting", lighting);

    openScene(session, "Main", "Main.usda");
    const auto [back, shown] = session.waitForViewportLike(main, 400, 8);
    session.pictures().save("main-again", shown);
    EXPECT_TRUE(back) << "the viewport does not show Main again";

    EXPECT_EQ(session.log().find("project not found"), std::string::npos)
        << "the viewport asked for a scene the server does not serve (see editor.log)";
}

}  // namespace
}  // namespace tovel::editor::journeys
