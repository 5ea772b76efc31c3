/*
 * Turns a stored revision record into the two strings a preview banner shows, a title and a
 * metadata line. The metadata path reads the creation text into a local date-time, formats that
 * with the default locale and joins it with the author; a time that cannot be read just drops out.
 * Nothing is kept between calls except one compiled pattern, so the functions can be called in any
 * order.
 */
#include "apps/usd_editor/viewport/history_preview_text.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <regex>

#include <QDateTime>
#include <QLocale>

#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

// Seconds from 1970 to the start of year 1 and to the end of year 9999.
constexpr double kFirstSecond = -62135596800.0;
constexpr double kLastSecond = 253402300799.0;

}  // namespace

std::optional<QDateTime> revisionCreatedAt(const std::string& text) {
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A number counts only when it fills the whole text: "2024-05-01T10:00:00Z" stops at the first
    // hyphen and goes on to the date pattern. "1e999" also fills it, and is refused by its range
    // error.
    if (end == text.data() + text.size() && !text.empty()) {
        if (error != std::errc() || !std::isfinite(number)) return std::nullopt;
        // 1700000000000 is read as milliseconds and becomes 1700000000 seconds; 1700000000 stays
        // as it is.
        const double seconds = number > 1e11 ? number / 1000.0 : number;
        if (seconds < kFirstSecond || seconds > kLastSecond) return std::nullopt;
        return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(seconds)), Qt::UTC).toLocalTime();
    }
    static const std::regex internetDateTime(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2}))");
    // The pattern checks the shape only: month 13 passes here and is caught by isValid below.
    if (!std::regex_match(text, internetDateTime)) return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    return parsed.toLocalTime();
}

std::string revisionTimeText(const QDateTime& time) {
    const QLocale locale;
    return (locale.toString(time.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
            locale.toString(time.time(), QLocale::ShortFormat))
        .toStdString();
}

std::string historyPreviewTitle(const ProjectWorkspaceRevision& revision) {
    const std::string summary(trimmedWhitespace(revision.summary));
    if (!summary.empty() && summary != "Tovel workspace edit" && summary != "Workspace revision") return summary;
    if (revision.changedFileCount < 2) return "Scene updated";
    return "Updated " + std::to_string(revision.changedFileCount) + " project files";
}

std::string historyPreviewMetadata(const ProjectWorkspaceRevision& revision) {
    std::string text;
    if (!revision.createdAt.empty()) {
        if (const auto date = revisionCreatedAt(revision.createdAt)) text = revisionTimeText(*date) + " \u00B7 ";
    }
    if (!revision.author.empty()) text += revision.author + " \u00B7 ";
    return text + "Read-only";
}

}  // namespace tovel::editor
