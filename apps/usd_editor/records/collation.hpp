#pragma once

// The orderings of names shown to the user, on UTF-8 text.
//
// Both use the collation of the user's locale; when that locale is C or POSIX
// (which has no collation rules, and in which numeric mode is ignored) they
// use en_US instead. Results are negative, 0 or positive like strcmp.

#include <string_view>

namespace tovel::editor {

// Case-insensitive; digits compare as characters ("Item10" before "Item2").
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

// A key computed once that orders texts as localizedCaseInsensitiveCompare
// does: sorting many records compares keys instead of collating each pair.
class CaseInsensitiveSortKey {
 public:
  explicit CaseInsensitiveSortKey(std::string_view text);
  ~CaseInsensitiveSortKey();
  CaseInsensitiveSortKey(const CaseInsensitiveSortKey& other);
  CaseInsensitiveSortKey& operator=(const CaseInsensitiveSortKey& other);
  int compare(const CaseInsensitiveSortKey& other) const;

 private:
  struct Key;
  Key* key_;
};

// The order a file browser shows: case-insensitive with runs of digits
// compared by value ("Item2" before "Item10"). Only identical texts compare
// equal: ties are broken by the same collation with case, then by code points.
int localizedStandardCompare(std::string_view a, std::string_view b);

// A key computed once that orders texts as localizedStandardCompare does.
class StandardSortKey {
 public:
  explicit StandardSortKey(std::string_view text);
  ~StandardSortKey();
  StandardSortKey(const StandardSortKey& other);
  StandardSortKey& operator=(const StandardSortKey& other);
  int compare(const StandardSortKey& other) const;

 private:
  struct Key;
  Key* key_;
};

// Case-insensitive equality without locale rules (full case folding), the
// comparison used for kind words and folder names.
bool caseInsensitiveEqual(std::string_view a, std::string_view b);

// Whether two texts are canonically equivalent in Unicode (their NFC forms are
// the same).
bool canonicallyEquivalent(std::string_view a, std::string_view b);

}  // namespace tovel::editor
