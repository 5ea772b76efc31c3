/*
 * Keeps the last reported comment pins and turns them into a list of maps for property readers,
 * signalling when the held list changes.
 */
#include "apps/usd_editor/model/stores/viewport_comment_marker_state.hpp"

namespace tovel::editor {

void ViewportCommentMarkerState::setMarkers(std::vector<EditorReviewCommentMarker> markers) {
    // The comparison includes order, so the same pins in another order are published again.
    if (markers == markers_) return;
    markers_ = std::move(markers);
    emit markersChanged();
}

QVariantList ViewportCommentMarkerState::markerList() const {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(markers_.size()));
    for (const EditorReviewCommentMarker& marker : markers_) {
        // The keys are what readers look up, so renaming one here breaks them without a compile
        // error.
        list.push_back(QVariantMap{{QStringLiteral("path"), QString::fromStdString(marker.path)},
                                   {QStringLiteral("x"), marker.x},
                                   {QStringLiteral("y"), marker.y},
                                   {QStringLiteral("count"), static_cast<qlonglong>(marker.count)},
                                   {QStringLiteral("active"), marker.active}});
    }
    return list;
}

void ViewportCommentMarkerState::clear() {
    if (markers_.empty()) return;
    markers_.clear();
    emit markersChanged();
}

}  // namespace tovel::editor
