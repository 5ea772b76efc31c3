/*
 * Both rules reduce typed text to a usable name and fall back to a fixed one; the stem is filtered
 * scalar by scalar, then composed.
 */
#include "apps/usd_editor/model/catalog/project_names.hpp"

#include <QChar>
#include <QList>
#include <QString>

#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

std::string cleanProjectDisplayName(std::string_view name) {
    const std::string_view trimmed = trimmedWhitespace(name);
    return trimmed.empty() ? std::string("Untitled") : std::string(trimmed);
}

std::string projectFileStem(std::string_view name) {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    QString kept;
    kept.reserve(text.size());
    bool pendingSpace = false;
    // Walking UCS-4 scalars classifies a character outside the basic plane as a whole instead of
    // as two surrogates.
    for (const uint code : text.toUcs4()) {
        const auto scalar = static_cast<char32_t>(code);
        const bool keep = QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar) || scalar == U'-' || scalar == U'_';
        if (!keep) {
            // Spaces and replaced scalars alike: one space between pieces,
            // none at either end.
            pendingSpace = !kept.isEmpty();
            continue;
        }
        // A space is written only once another kept scalar follows: "My /Game!" gives "My Game",
        // with nothing for the final "!".
        if (pendingSpace) kept += QLatin1Char(' ');
        pendingSpace = false;
        kept += QString::fromUcs4(&scalar, 1);
    }
    // The trimmed view points into a temporary string, so it must be copied within this same
    // statement.
    const std::string stem(trimmedWhitespace(kept.normalized(QString::NormalizationForm_C).toStdString()));
    return stem.empty() ? std::string("Untitled") : stem;
}

}  // namespace tovel::editor
