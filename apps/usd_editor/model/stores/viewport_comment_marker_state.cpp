#include "apps/usd_editor/model/stores/viewport_comment_marker_state.hpp"

namespace tovel::editor {

void ViewportCommentMarkerState::setMarkers(std::vector<EditorReviewCommentMarker> markers) {
    if (markers == markers_) return;
    markers_ = std::move(markers);
    emit markersChanged();
}

void ViewportCommentMarkerState::clear() {
    if (markers_.empty()) return;
    markers_.clear();
    emit markersChanged();
}

}  // namespace tovel::editor
