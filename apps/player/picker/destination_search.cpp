#include "apps/player/picker/destination_search.hpp"

#include <QLocale>

namespace tovel::picker {
namespace {

// Composed before and after lowering: lowering may decompose (a dotted
// capital I), and a decomposed accent must not let its base letter match.
QString searchable(const QString& text) {
    return QLocale().toLower(text.normalized(QString::NormalizationForm_C)).normalized(QString::NormalizationForm_C);
}

bool matches(const std::string& field, const QString& folded_query) {
    return !field.empty() && searchable(QString::fromStdString(field)).contains(folded_query);
}

}  // namespace

QString destination_search_query(const QString& text) { return text.trimmed(); }

std::vector<VornDestinationItem> filter_destination_items(const std::vector<VornDestinationItem>& items,
                                                          const QString& query) {
    if (query.isEmpty()) return items;
    const QString folded = searchable(query);
    std::vector<VornDestinationItem> kept;
    for (const auto& item : items) {
        if (matches(item.name, folded) || matches(item.detail, folded) || matches(item.metadata, folded)) {
            kept.push_back(item);
        }
    }
    return kept;
}

}  // namespace tovel::picker
