#pragma once

// SdfPathFieldIndex: the fields of a layer's data that hold paths a
// namespace edit follows (path list ops such as relationship targets and
// connections, internal references and payloads), filed under the paths
// they name. Moving or deleting a prim asks which fields name it or
// anything below it, and pays for those fields and a logarithm, not for
// the layer.
//
// A field names each path it holds, made absolute against the prim path of
// the spec holding it when relative (a spec inside a variant anchors at its
// prim inside the variant), and, for a target path, the paths inside it:
// /A.rel[/B] names /A.rel[/B], /B and /A.rel, down through targets of
// targets. A relative path that cannot be made absolute names nothing.
// An external reference or payload names nothing either: its path is in
// another layer.
//
// Paths sort parent first, element by element (SdfPath::operator<), so
// everything at or below a path is one range of the index.
//
// SdfLayerData keeps one, built the first time it is asked and kept up to
// date by each of its edits after that; Add and Remove take the value the
// field holds, so a field must be removed with the value it was added with.

#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include "libs/usd/sdf/path.hpp"
#include "libs/usd/tf/token.hpp"
#include "libs/usd/vt/value.hpp"

namespace tovel::usd {

class SdfPathFieldIndex {
public:
    // One field of one spec.
    struct Site {
        SdfPath spec;
        TfToken field;
        bool operator==(const Site&) const = default;
    };

    // Whether `field` holding `value` is one a namespace edit follows: a path
    // list op in any field, a reference list op in "references", a payload
    // list op in "payload".
    static bool Follows(const TfToken& field, const VtValue& value);

    // Files the field under each path its value names; a value it does not
    // follow adds nothing. Adding a field twice files it once.
    void Add(const SdfPath& spec, const TfToken& field, const VtValue& value);
    // Takes the field out again; `value` must be what it was added with.
    void Remove(const SdfPath& spec, const TfToken& field, const VtValue& value);

    // A field handed out to be changed in place: its entries were removed
    // with the value it had, and it is added again from whatever it holds
    // once the index is next asked. An empty field stands for every field
    // of the spec.
    void NoteStale(Site site) { stale_.push_back(std::move(site)); }
    [[nodiscard]] std::vector<Site> TakeStale() { return std::exchange(stale_, {}); }
    std::size_t StaleCount() const { return stale_.size(); }

    // The fields naming `path` or a path below it, each once, in path order
    // of their specs and then by field name.
    [[nodiscard]] std::vector<Site> FieldsNamingAtOrBelow(const SdfPath& path) const;

    // How many (named path, field) entries the index holds.
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        SdfPath named;
        Site site;
    };
    // By named path first, so a subtree is one range; the rest only tells
    // entries apart, so it compares hashes first. A bare path finds where
    // its entries start.
    struct EntryLess {
        using is_transparent = void;
        bool operator()(const Entry& a, const Entry& b) const;
        bool operator()(const Entry& a, const SdfPath& b) const { return a.named < b; }
        bool operator()(const SdfPath& a, const Entry& b) const { return a < b.named; }
    };
    std::set<Entry, EntryLess> entries_;
    std::vector<Site> stale_;
};

}  // namespace tovel::usd
