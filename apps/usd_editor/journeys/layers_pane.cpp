/*
 * Drives the Layers pane through real clicks and keys, finding each control by its object name in
 * the probe's tree.
 */
#include "apps/usd_editor/journeys/layers_pane.hpp"

namespace tovel::editor::journeys {

void openLayersPane(JourneySession& session) {
    session.x().click(
        session.rectOf([](const ProbeNode& node) { return node.object == "layersToggle"; }, "the layers button")
            .center());
}

void addLayerInPane(JourneySession& session, const std::string& name) {
    XDisplay& x = session.x();
    x.click(session.rectOf([](const ProbeNode& node) { return node.object == "layerDraftName"; },
                           "the layer name field")
                .center());
    // The keys go to whatever holds the focus, so typing waits until the field has it.
    session.waitForNode([](const ProbeNode& node) { return node.object == "layerDraftName" && node.focus; },
                        "the layer name field focused");
    x.key("a", Modifiers{true, false, false});
    x.type(name);
    // Returns right after the click, without waiting for the layer to appear.
    x.click(session.rectOf([](const ProbeNode& node) { return node.object == "addLayerButton"; },
                           "the add layer button")
                .center());
}

}  // namespace tovel::editor::journeys
