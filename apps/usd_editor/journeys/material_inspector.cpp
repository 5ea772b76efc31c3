/*
 * Finds the material inspector's controls by where they stand on the screen, since a control is
 * known by its label's text and not by a name of its own. besideLabel does the matching on one
 * probe tree; showing, shownBeside and controlRect build on it to wait for a value, report it or
 * find where to click. Opening the inspector goes through the project pane's search, and
 * refreshLandedAfter follows the editor's log.
 */
#include "apps/usd_editor/journeys/material_inspector.hpp"

#include <cstdlib>
#include <string>

namespace tovel::editor::journeys {

void openMaterialInspector(JourneySession& session, const QString& name) {
    XDisplay& x = session.x();
    x.click(session.rectOf([](const ProbeNode& node) { return node.object == "projectSearchField"; },
                           "the project pane's search field")
                .center());
    x.key("a", Modifiers{true, false, false});
    x.type(name.toStdString());
    // The bottom edge of the viewport divides the tiles below it from a hierarchy row of the same
    // name, which would match otherwise.
    const int paneTop = session.viewportRect().bottom();
    const auto isTile = [paneTop, name](const ProbeNode& node) {
        return isItem(node) && node.name == name && node.rect.top() > paneTop;
    };
    const std::string tile = "the material's tile " + name.toStdString();
    // The search takes effect some time after the typing, so the tile is waited for before its
    // place is asked.
    session.waitForNode(isTile, tile);
    x.click(session.rectOf(isTile, tile).center());
    session.waitForNode([](const ProbeNode& node) { return node.object == "MaterialAssetInspector"; },
                        "the material inspector");
}

void startOnMaterialInspector(JourneySession& session, const QString& name) {
    // The editor logs each stage refresh it lands, and the document after it.
    ::setenv("TOVEL_PROJECT_SWITCH_TIMING", "1", 1);
    session.start();
    session.deselectInHierarchy("/World", false);
    openMaterialInspector(session, name);
}

bool inMaterialInspector(const ProbeTree& tree, const ProbeNode& node) {
    return tree.inside(node, QStringLiteral("MaterialAssetInspector"));
}

// The result points into `tree`, which must outlive it; null when the label or its control is
// absent. A control matches when its height spans the label's middle: a label from y 100 to 119
// has its middle at 109, so a control from 96 to 121 is on its row.
const ProbeNode* besideLabel(const ProbeTree& tree, const QString& label, const QString& className) {
    const ProbeNode* title = tree.find([&](const ProbeNode& node) {
        return node.className == "QLabel" && node.name == label && inMaterialInspector(tree, node);
    });
    if (title == nullptr) return nullptr;
    const int row = title->rect.center().y();
    return tree.find([&](const ProbeNode& node) {
        return node.className == className && node.rect.top() <= row && node.rect.bottom() >= row &&
               node.rect.left() > title->rect.left() && inMaterialInspector(tree, node);
    });
}

std::function<bool(const ProbeTree&)> showing(const QString& label, const QString& className, const QString& value) {
    // Captures copies, so the returned function may outlive the arguments.
    return [=](const ProbeTree& tree) {
        const ProbeNode* control = besideLabel(tree, label, className);
        return control != nullptr && control->value == value;
    };
}

QString shownBeside(const ProbeTree& tree, const QString& label, const QString& className) {
    const ProbeNode* control = besideLabel(tree, label, className);
    return control == nullptr ? QStringLiteral("(no such control)") : control->value;
}

QRect controlRect(JourneySession& session, const QString& label, const QString& className) {
    // The tree is kept in a variable because besideLabel's pointer leads into it, and the wait has
    // already made sure the control is there.
    const ProbeTree tree = session.editor().waitForTree(
        [&](const ProbeTree& shown) { return besideLabel(shown, label, className) != nullptr; },
        "the material inspector never showed its " + label.toStdString());
    return besideLabel(tree, label, className)->rect;
}

// Take `before` ahead of the edit, or a quick refresh is counted in it and the wait runs on. False
// when the cap passes first.
bool refreshLandedAfter(JourneySession& session, std::size_t before) {
    return session
        .waitForFileAt(session.editor().logFile(),
                       [before](const std::string& log) { return stageRefreshLandedAfter(log, before); })
        .first;
}

}  // namespace tovel::editor::journeys
