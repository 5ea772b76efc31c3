/*
 * Compares UTF-8 names by converting them to QString and passing them to Qt collators held per
 * thread. The direct comparisons and the sort keys use the same collators, so sorting by keys
 * gives the same order as comparing the texts. Every comparison first checks for byte-identical
 * texts and skips the costlier work for them. The two equality tests at the end use no collator
 * and so do not depend on the locale.
 */
#include "apps/usd_editor/records/collation.hpp"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>

namespace tovel::editor {
namespace {

QLocale collation_locale() {
  const QLocale user;
  if (user.language() == QLocale::C || user.name() == QLatin1String("C") ||
      user.name() == QLatin1String("POSIX")) {
    return QLocale(QLocale::English, QLocale::UnitedStates);
  }
  return user;
}

// The length is passed explicitly, so the view needs no terminating null. Malformed UTF-8 becomes
// replacement characters, so two different malformed texts can end up as the same QString.
QString from_utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int sign(int value) { return (value > 0) - (value < 0); }

// A QCollator is not safe to share between threads; each thread keeps its own
// set, built once (the locale is read when the thread first compares).
struct Collators {
  Collators() : insensitive(collation_locale()), standard(collation_locale()), standard_cased(collation_locale()) {
    insensitive.setCaseSensitivity(Qt::CaseInsensitive);
    insensitive.setNumericMode(false);
    standard.setCaseSensitivity(Qt::CaseInsensitive);
    standard.setNumericMode(true);
    standard_cased.setCaseSensitivity(Qt::CaseSensitive);
    standard_cased.setNumericMode(true);
  }
  QCollator insensitive;
  QCollator standard;
  QCollator standard_cased;
};

Collators& collators() {
  thread_local Collators instance;
  return instance;
}

}  // namespace

// Different texts can compare as 0 here ("Item" and "item"), so a caller that needs a fixed order
// must break ties itself.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  return sign(collators().insensitive.compare(from_utf8(a), from_utf8(b)));
}

// Defined here so that the header needs no Qt include. The text is kept beside the key for the
// identity check in compare.
struct CaseInsensitiveSortKey::Key {
  std::string text;
  QCollatorSortKey sortKey;
};

CaseInsensitiveSortKey::CaseInsensitiveSortKey(std::string_view text)
    : key_(new Key{std::string(text), collators().insensitive.sortKey(from_utf8(text))}) {}

CaseInsensitiveSortKey::~CaseInsensitiveSortKey() { delete key_; }

// Each object owns its own Key. Declaring the copy operations also suppresses the implicit moves,
// so a move copies too and key_ is never null.
CaseInsensitiveSortKey::CaseInsensitiveSortKey(const CaseInsensitiveSortKey& other) : key_(new Key(*other.key_)) {}

CaseInsensitiveSortKey& CaseInsensitiveSortKey::operator=(const CaseInsensitiveSortKey& other) {
  if (this != &other) *key_ = *other.key_;
  return *this;
}

int CaseInsensitiveSortKey::compare(const CaseInsensitiveSortKey& other) const {
  if (key_->text == other.key_->text) return 0;
  return sign(key_->sortKey.compare(other.key_->sortKey));
}

int localizedStandardCompare(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  const QString qa = from_utf8(a);
  const QString qb = from_utf8(b);
  Collators& c = collators();
  // "Item2" against "Item10" is settled here, as 2 < 10. "item" against "Item" gives 0 here and is
  // settled by the cased collator on the next line.
  if (const int order = c.standard.compare(qa, qb); order != 0) return sign(order);
  if (const int order = c.standard_cased.compare(qa, qb); order != 0) return sign(order);
  // UTF-8 byte order is code point order.
  return a < b ? -1 : 1;
}

struct StandardSortKey::Key {
  std::string text;
  QCollatorSortKey standard;
  QCollatorSortKey cased;
};

// Both keys are computed up front, although the cased one is read only when the first ties.
StandardSortKey::StandardSortKey(std::string_view text)
    : key_(new Key{std::string(text), collators().standard.sortKey(from_utf8(text)),
                   collators().standard_cased.sortKey(from_utf8(text))}) {}

StandardSortKey::~StandardSortKey() { delete key_; }

StandardSortKey::StandardSortKey(const StandardSortKey& other) : key_(new Key(*other.key_)) {}

StandardSortKey& StandardSortKey::operator=(const StandardSortKey& other) {
  if (this != &other) *key_ = *other.key_;
  return *this;
}

// Must keep the same three steps as localizedStandardCompare, or sorted lists and single
// comparisons would disagree.
int StandardSortKey::compare(const StandardSortKey& other) const {
  if (key_->text == other.key_->text) return 0;
  if (const int order = key_->standard.compare(other.key_->standard); order != 0) return sign(order);
  if (const int order = key_->cased.compare(other.key_->cased); order != 0) return sign(order);
  return key_->text < other.key_->text ? -1 : 1;
}

bool caseInsensitiveEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return QString::compare(from_utf8(a), from_utf8(b), Qt::CaseInsensitive) == 0;
}

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const auto is_ascii = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  // ASCII text is its own normal form, so differing ASCII texts never match.
  if (is_ascii(a) && is_ascii(b)) return false;
  // "é" stored as U+00E9 and as "e" followed by U+0301 both normalize to U+00E9 and match. Case
  // still counts: "É" and "é" differ.
  return from_utf8(a).normalized(QString::NormalizationForm_C) ==
         from_utf8(b).normalized(QString::NormalizationForm_C);
}

}  // namespace tovel::editor
