/*
 * Parses text records into marker values in one pass: the text is cut at line feeds, each record
 * is cut at bars into views, and two number readers turn the fields into values. A bad coordinate
 * rejects its record, while a bad count merely becomes 0.
 */
#include "apps/usd_editor/viewport/review_comment_markers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace tovel::editor {
namespace {

// from_chars refuses a leading plus, so one is removed; "+-1" and "++1" keep theirs and then fail
// to parse.
std::string_view withoutPlus(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    return text;
}

// The whole field as a decimal floating-point number; out-of-range values
// become the infinity or zero they stand for.
std::optional<double> readNumber(std::string_view field) {
    field = withoutPlus(field);
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (end != field.data() + field.size() || field.empty()) return std::nullopt;
    // "1e999" becomes infinity here, which the caller clamps to 1.
    if (error == std::errc::result_out_of_range) return std::strtod(std::string(field).c_str(), nullptr);
    if (error != std::errc()) return std::nullopt;
    return value;
}

std::int64_t readCount(std::string_view field) {
    field = withoutPlus(field);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) return 0;
    return std::max<std::int64_t>(value, 0);
}

}  // namespace

std::vector<EditorReviewCommentMarker> parseReviewCommentMarkers(std::string_view text) {
    std::vector<EditorReviewCommentMarker> markers;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        std::string_view record = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (record.empty()) continue;

        std::string_view fields[5];
        std::size_t count = 0;
        for (;;) {
            const auto bar = record.find('|');
            // Fields past the fifth are counted but not stored: "a|0.5|0.5|2|1|x" counts 6 and
            // still gives a marker.
            if (count < 5) fields[count] = record.substr(0, bar);
            ++count;
            if (bar == std::string_view::npos) break;
            record.remove_prefix(bar + 1);
        }
        if (count < 5 || fields[0].empty()) continue;
        const auto x = readNumber(fields[1]);
        const auto y = readNumber(fields[2]);
        // from_chars accepts "nan", and std::clamp would pass it through unchanged, so it has to
        // be turned away before the clamp.
        if (!x || !y || std::isnan(*x) || std::isnan(*y)) continue;
        markers.push_back(EditorReviewCommentMarker{
            .path = std::string(fields[0]),
            .x = std::clamp(*x, 0.0, 1.0),
            .y = std::clamp(*y, 0.0, 1.0),
            .count = readCount(fields[3]),
            .active = fields[4] == "1" || fields[4] == "true",
        });
    }
    return markers;
}

}  // namespace tovel::editor
