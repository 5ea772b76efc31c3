#pragma once

// What the model tells the hierarchy column: whether the layers pane shows
// (not persisted, off on a stage without USD layers) and the latest request
// to scroll a prim's row into view. GUI thread only.

#include <string>

#include <QObject>

#include "apps/usd_editor/model/stores/selection_stores.hpp"

namespace tovel::editor {

class HierarchyViewStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool showLayerPane() const { return showLayerPane_; }
    void setShowLayerPane(bool value);

    const HierarchyRevealRequest& hierarchyRevealRequest() const { return revealRequest_; }
    // A new request for a non-empty path with the next serial, so asking
    // twice for one path is seen twice; an empty path is ignored.
    void revealHierarchyPath(const std::string& path);

signals:
    void showLayerPaneChanged();
    void hierarchyRevealRequestChanged();

private:
    bool showLayerPane_ = false;
    HierarchyRevealRequest revealRequest_;
};

}  // namespace tovel::editor
