#pragma once

// SdfLayerData: what a layer holds, independent of its file format. Every
// spec is addressed by its path and carries a spec type and named fields.
// Children are fields too ("primChildren", "properties",
// "variantSetChildren", "variantChildren"), so readers of every format fill
// the same structure and writers walk it the same way.

#include <unordered_map>
#include <utility>
#include <vector>

#include "libs/usd/sdf/path.hpp"
#include "libs/usd/sdf/types.hpp"
#include "libs/usd/tf/token.hpp"
#include "libs/usd/vt/value.hpp"

namespace tovel::usd {

struct SdfSpecData {
    SdfSpecType type = SdfSpecType::Unknown;
    // Authored order is kept (it is what writers reproduce); lookups are linear
    // over a handful of fields.
    std::vector<std::pair<TfToken, VtValue>> fields;
    // Position of each field once there are more than a handful: a file may
    // give one spec any number of fields, and a linear search per field set
    // would cost their square. Kept by SdfLayerData::Set and Erase.
    std::unordered_map<TfToken, std::size_t, TfTokenHash> index;
    static constexpr std::size_t kIndexFrom = 16;

    const VtValue* find(const TfToken& name) const {
        if (!index.empty()) {
            auto it = index.find(name);
            return it == index.end() ? nullptr : &fields[it->second].second;
        }
        for (const auto& [key, value] : fields)
            if (key == name) return &value;
        return nullptr;
    }
    void reindex() {
        index.clear();
        if (fields.size() > kIndexFrom)
            for (std::size_t i = 0; i < fields.size(); ++i) index.emplace(fields[i].first, i);
    }
};

class SdfLayerData {
public:
    bool HasSpec(const SdfPath& path) const { return specs_.count(path) != 0; }
    SdfSpecType GetSpecType(const SdfPath& path) const;
    // Creates the spec, or changes the type of an existing one.
    void CreateSpec(const SdfPath& path, SdfSpecType type);
    void EraseSpec(const SdfPath& path) {
        if (path == last_.path) last_ = {};
        specs_.erase(path);
    }
    const SdfSpecData* GetSpec(const SdfPath& path) const;

    bool HasField(const SdfPath& path, const TfToken& field) const { return Get(path, field) != nullptr; }
    const VtValue* Get(const SdfPath& path, const TfToken& field) const;
    // Sets a field of an existing spec; an empty value erases the field.
    void Set(const SdfPath& path, const TfToken& field, VtValue value);
    void Erase(const SdfPath& path, const TfToken& field);
    // The stored value of an existing field, to change in place (null when
    // there is none). Never store an empty value through it.
    VtValue* GetMutable(const SdfPath& path, const TfToken& field);
    std::vector<TfToken> ListFields(const SdfPath& path) const;

    template <class T>
    T GetAs(const SdfPath& path, const TfToken& field, const T& fallback = T()) const {
        const VtValue* value = Get(path, field);
        return value && value->IsHolding<T>() ? value->UncheckedGet<T>() : fallback;
    }

    std::size_t size() const { return specs_.size(); }
    const std::unordered_map<SdfPath, SdfSpecData, SdfPathHash>& specs() const { return specs_; }
    void clear() {
        specs_.clear();
        last_ = {};
    }

private:
    SdfSpecData* find_for_edit(const SdfPath& path);

    std::unordered_map<SdfPath, SdfSpecData, SdfPathHash> specs_;
    // The spec edited last: readers set field after field of one spec, and
    // paths compare by identity, so this saves a table lookup per field.
    // Only edits use it (they need the layer alone anyway); a copy starts
    // without it, since it points into the table it came from.
    struct LastEdited {
        SdfPath path;
        SdfSpecData* spec = nullptr;
        LastEdited() = default;
        LastEdited(const LastEdited&) {}
        LastEdited& operator=(const LastEdited&) {
            path = SdfPath();
            spec = nullptr;
            return *this;
        }
    };
    LastEdited last_;
};

}  // namespace tovel::usd
