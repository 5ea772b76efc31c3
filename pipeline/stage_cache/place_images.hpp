#pragma once

// A place image: what some places of one layer hold after an edit, as one
// record of text, and that record laid back onto the layer as it was before
// the edit. An edit log of such records stands for the edits between two
// saves of the layer: replayed in order onto the saved file they give the
// layer the edits made in memory, at a cost of the places they touched, not
// of the layer.
//
// The places are the ones an EditJournal records before the writes: a
// subtree (its top and everything below it, or that it is absent) and a
// single spec, the one listing a subtree (its fields, without the specs
// below it). A subtree that is created or removed under its listing spec
// moves the spec's child list by itself on replay (a new spec is listed
// last, a removed one leaves the list), so a record carries the list only
// when the edit ordered it otherwise, and else the name each new child
// follows: a new child of a prim with thousands costs a record of its own
// size.
//
// The record: a first line naming the format, a line per place ("S path": a
// subtree present, "X path": absent, "F path field...": fields of a spec to
// set, "E path field...": to erase, "C path field name...": a children list
// as it is, "A path name [before]": a child placed right after `before`, or
// first), a blank line, then a text layer holding the specs the lines name
// (the ancestors they need as bare overs).

#include "libs/usd/sdf/layer.hpp"
#include "pipeline/stage_cache/children_change.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

// One recorded place and what it held before the edit (null: no spec there).
struct RecordedPlace {
    enum class Kind { Subtree, Spec } kind;
    usd::SdfPath path;
    const usd::SdfSpecData* before = nullptr;
    // For a spec place whose record keeps its children lists as what the
    // edit changed of them (see ChildrenChange): each list it changed; the
    // children fields of `before` then hold nothing.
    const std::vector<std::pair<usd::TfToken, ChildrenChange>>* lists = nullptr;
};

// The record of what `places` of `layer` hold now. None when a place cannot
// be written as one (a path the lines cannot hold, a spec the text layer
// refuses): the caller saves the layer whole instead.
[[nodiscard]] std::optional<std::string> place_image_record(const usd::SdfLayerHandle& layer,
                                                            const std::vector<RecordedPlace>& places);

// A record read back, to be laid onto a layer. Laid onto the layer as it
// was before the record's edit, or as that edit (and any after it) left it,
// it gives the places the text the edit left: records replayed over a file
// a save wrote before a kill leave that file as it is.
class PlaceImage {
public:
    // None when the record does not read.
    [[nodiscard]] static std::optional<PlaceImage> read(std::string_view record);
    // Whether laying it onto `layer` goes through whole: every subtree it
    // makes has its parent there, or made by the record.
    [[nodiscard]] bool fits(const usd::SdfLayerHandle& layer) const;
    // Lays it; check `fits` first, which leaves only an entry the layer
    // refuses to make to stop it part-way (false).
    bool lay(const usd::SdfLayerHandle& layer) const;

private:
    struct Line {
        char kind = 0;
        usd::SdfPath path;
        std::vector<std::string> words;
    };
    std::vector<Line> lines_;
    usd::SdfLayerRefPtr scratch_;  // what the lines name, as the edit left it
};

// Reads, checks and lays a record: false, with the layer unchanged, when
// the record does not read or does not fit the layer.
[[nodiscard]] bool apply_place_image_record(const usd::SdfLayerHandle& layer, std::string_view record);

}  // namespace tovel
