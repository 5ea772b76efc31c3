#pragma once

// Where the review-comment overlay puts a pin and the open card, and how big
// a pin grows when it previews its thread. Pure apart from text measuring,
// so the overlay and its tests agree on every number.

#include <string>

#include <QPointF>
#include <QSizeF>

#include "apps/usd_editor/model/stores/viewport_values.hpp"

class QFont;

namespace tovel::editor {

inline constexpr double kCommentPinCompactSide = 28;

struct ViewportCommentPinMetrics {
    double compactWidth = kCommentPinCompactSide;
    double countWidth = 0;  // side of the reply badge; 0 without replies
    QSizeF preview{kCommentPinCompactSide, kCommentPinCompactSide};
};

// The body font (application font, 11 pt) and the count font (10 pt semibold).
QFont viewportCommentBodyFont();
QFont viewportCommentCountFont();

// The reply line under a preview: "1 reply", "2 replies".
std::string viewportCommentReplyText(int replyCount);

ViewportCommentPinMetrics viewportCommentPinMetrics(const std::string& originalBody, int replyCount,
                                                    bool hasComments);

// The pin's centre: the projected point sits 14 right of its left edge and
// 33 below its top, and the pin keeps 4 inside the overlay where it fits.
QPointF viewportCommentPinPosition(const EditorReviewCommentMarker& marker, QSizeF pinSize, QSizeF overlaySize);

// The card box: clamp(W - 16, 220, 340) by clamp(H - 16, 150, 360).
QSizeF viewportCommentCardSize(QSizeF overlaySize);

// The card's centre: above the compact pin when it fits there with an 18
// gap and 8 margin, else below; 8 from the overlay's edges where it fits.
QPointF viewportCommentCardPosition(const EditorReviewCommentMarker& marker, QSizeF overlaySize);

}  // namespace tovel::editor
