#include "apps/usd_editor/model/stores/viewport_values.hpp"

#include <algorithm>
#include <cmath>

#include <QString>

#include "apps/usd_editor/records/decimal_text.hpp"

namespace tovel::editor {

namespace {

// Three decimals, halves away from zero; the product is taken in doubles,
// so one landing just below a half goes down.
double threeDecimals(double value) {
    if (!std::isfinite(value)) return value;
    const double rounded = std::round(value * 1000.0) / 1000.0;
    // A negative value that rounds to zero stays a negative zero.
    return rounded == 0.0 ? std::copysign(0.0, value) : rounded;
}

bool ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-8 orders as its scalars do, so composed texts compare as bytes.
std::string composed(std::string_view text) {
    if (ascii(text)) return std::string(text);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

}  // namespace

std::string linkValue(const EditorFreeCameraSnapshot& camera) {
    std::string text;
    for (const double value : {camera.targetX, camera.targetY, camera.targetZ, camera.yaw, camera.pitch,
                               camera.distance}) {
        if (!text.empty()) text += ',';
        text += shortestDecimal(threeDecimals(value));
    }
    return text;
}

std::string lastPathComponentForDisplay(std::string_view path) {
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return std::string(path);
    const std::size_t slash = path.rfind('/', end);
    return std::string(path.substr(slash == std::string_view::npos ? 0 : slash + 1,
                                   end - (slash == std::string_view::npos ? 0 : slash + 1) + 1));
}

void sortReviewCommentAnchors(std::vector<EditorReviewCommentAnchor>& anchors) {
    std::vector<std::pair<std::string, EditorReviewCommentAnchor>> keyed;
    keyed.reserve(anchors.size());
    for (EditorReviewCommentAnchor& anchor : anchors) keyed.emplace_back(composed(anchor.path), std::move(anchor));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t at = 0; at < anchors.size(); ++at) anchors[at] = std::move(keyed[at].second);
}

}  // namespace tovel::editor
