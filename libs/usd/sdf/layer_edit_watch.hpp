#pragma once

// SdfLayerEditWatch: while one is alive, the edits its thread makes to any
// layer are noted, per layer, as the spec paths they wrote. A caller that
// makes an edit durable by a record of the places it meant to change (not
// the whole layer) checks here that the edit wrote nowhere else: a namespace
// edit, for one, also fixes the paths that pointed at what it moved, where
// no record of the moved prims would carry them.
//
// A path is noted for a field set or erased on its spec, for the spec made
// or deleted (everything below a deleted spec goes with it), and for the
// parent whose children list that changed. Content replaced whole (new
// data, a clear, a reload) is noted as such. Watches nest; each notes what
// its thread did while it was alive.

#include "libs/usd/sdf/path.hpp"

#include <map>
#include <set>

namespace tovel::usd {

class SdfLayer;

class SdfLayerEditWatch {
public:
    struct Edits {
        std::set<SdfPath> paths;
        bool whole = false;  // the layer's content was replaced
    };

    SdfLayerEditWatch();
    ~SdfLayerEditWatch();
    SdfLayerEditWatch(const SdfLayerEditWatch&) = delete;
    SdfLayerEditWatch& operator=(const SdfLayerEditWatch&) = delete;

    // What `layer` was edited at; null when it was not edited.
    [[nodiscard]] const Edits* edits_of(const SdfLayer* layer) const;

    // Called by the layer for each edit; cheap when no watch is alive.
    static void note(const SdfLayer* layer, const SdfPath& path);
    static void note_whole(const SdfLayer* layer);

private:
    SdfLayerEditWatch* outer_ = nullptr;
    std::map<const SdfLayer*, Edits> edits_;
};

}  // namespace tovel::usd
