#pragma once

// The review-comment pins the viewport last reported, in its order. The
// comment overlay watches this store alone, so a new projection of the pins
// rebuilds only the overlay.

#include <vector>

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include "apps/usd_editor/model/stores/viewport_values.hpp"

namespace tovel::editor {

class ViewportCommentMarkerState : public QObject {
    Q_OBJECT
    // Each marker as a map of "path", "x", "y", "count" and "active".
    Q_PROPERTY(QVariantList markers READ markerList NOTIFY markersChanged)
public:
    using QObject::QObject;
    QVariantList markerList() const;
    const std::vector<EditorReviewCommentMarker>& markers() const { return markers_; }
    // Publishes only a different list.
    void setMarkers(std::vector<EditorReviewCommentMarker> markers);
    // Empties the list; an empty store publishes no change.
    void clear();
signals:
    void markersChanged();

private:
    std::vector<EditorReviewCommentMarker> markers_;
};

}  // namespace tovel::editor
