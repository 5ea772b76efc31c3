#include "server/scene_place_records.hpp"

#include "pipeline/stage_cache/layer_stack.hpp"
#include "pipeline/stage_cache/place_images.hpp"

#include <algorithm>
#include <charconv>

namespace tovel::server {

namespace {

using usd::SdfLayerRefPtr;
using usd::SdfPath;

constexpr std::string_view kFormatLine = "tovel scene places 1\n";

// The places one layer's record is made of, from the step's covered places:
// a subtree with the spec listing it, a listing spec alone, the layer's own
// metadata (its pseudo-root's spec).
std::vector<RecordedPlace> recorded_places(const usd::SdfLayer* layer, const std::vector<CoveredPlace>& covered,
                                           const CoveredStep& step) {
    std::vector<RecordedPlace> places;
    const auto add = [&](RecordedPlace::Kind kind, const SdfPath& path) {
        const bool seen = std::any_of(places.begin(), places.end(), [&](const RecordedPlace& place) {
            return place.kind == kind && place.path == path;
        });
        if (seen) return;
        const CoveredStep::Entry* entry = step.find(layer, path);
        const usd::SdfSpecData* before = entry != nullptr && entry->before ? &*entry->before : nullptr;
        places.push_back({kind, path, before, entry != nullptr && entry->kept() ? &entry->lists : nullptr});
    };
    for (const CoveredPlace& place : covered) {
        if (place.layer.get() != layer) continue;
        if (place.top.IsEmpty()) {
            add(RecordedPlace::Kind::Spec, SdfPath::AbsoluteRootPath());
        } else if (place.listing) {
            add(RecordedPlace::Kind::Spec, place.top);
        } else {
            add(RecordedPlace::Kind::Subtree, place.top);
            add(RecordedPlace::Kind::Spec, place.top.GetParentPath());
        }
    }
    return places;
}

bool in_subtree(const std::vector<RecordedPlace>& places, const SdfPath& path) {
    return std::any_of(places.begin(), places.end(), [&](const RecordedPlace& place) {
        return place.kind == RecordedPlace::Kind::Subtree && path.HasPrefix(place.path);
    });
}

bool is_spec_place(const std::vector<RecordedPlace>& places, const SdfPath& path) {
    return std::any_of(places.begin(), places.end(), [&](const RecordedPlace& place) {
        return place.kind == RecordedPlace::Kind::Spec && place.path == path;
    });
}

// Whether the places carry everything the change wrote in the layer. A spec
// place holds fields only: a spec it names that the change made or removed
// comes back on replay only inside a subtree.
bool places_carry(const usd::SdfLayer& layer, const std::vector<RecordedPlace>& places,
                  const usd::SdfLayerEditWatch::Edits& edits) {
    if (edits.whole) return false;
    for (const SdfPath& path : edits.paths) {
        if (!in_subtree(places, path) && !is_spec_place(places, path)) return false;
    }
    for (const RecordedPlace& place : places) {
        if (place.kind != RecordedPlace::Kind::Spec || in_subtree(places, place.path)) continue;
        if ((place.before != nullptr) != layer.HasSpec(place.path)) return false;
    }
    return true;
}

}  // namespace

bool is_scene_places_record(std::string_view record) { return record.starts_with(kFormatLine); }

std::optional<std::string> scene_places_record(const std::vector<CoveredPlace>& covered, const CoveredStep& step,
                                               const std::vector<SdfLayerRefPtr>& changed,
                                               const usd::SdfLayerEditWatch& watch) {
    std::string record(kFormatLine);
    for (const SdfLayerRefPtr& layer : changed) {
        const std::string& file = layer->GetRealPath();
        if (file.empty() || file.find('\n') != std::string::npos) return std::nullopt;
        const usd::SdfLayerEditWatch::Edits* edits = watch.edits_of(layer.get());
        // Dirty from earlier logged changes, untouched by this one.
        if (edits == nullptr) continue;
        const std::vector<RecordedPlace> places = recorded_places(layer.get(), covered, step);
        if (places.empty() || !places_carry(*layer, places, *edits)) return std::nullopt;
        const std::optional<std::string> image = place_image_record(layer, places);
        if (!image) return std::nullopt;
        record += "L " + std::to_string(image->size()) + " " + file + "\n";
        record += *image;
    }
    return record;
}

bool apply_scene_places_record(const usd::UsdStageRefPtr& stage, std::string_view record,
                               std::vector<SdfLayerRefPtr>& written) {
    if (!stage || !is_scene_places_record(record)) return false;
    // Every layer's image is read and checked before any is laid: a record
    // that cannot go through whole leaves the layers as they are.
    std::vector<std::pair<SdfLayerRefPtr, PlaceImage>> images;
    std::string_view rest = record.substr(kFormatLine.size());
    while (!rest.empty()) {
        const std::size_t end_of_line = rest.find('\n');
        if (!rest.starts_with("L ") || end_of_line == std::string_view::npos) return false;
        const std::string_view head = rest.substr(2, end_of_line - 2);
        const std::size_t space = head.find(' ');
        if (space == std::string_view::npos) return false;
        std::size_t bytes = 0;
        const auto [number_end, error] = std::from_chars(head.data(), head.data() + space, bytes);
        if (error != std::errc() || number_end != head.data() + space) return false;
        const std::string_view file = head.substr(space + 1);
        rest.remove_prefix(end_of_line + 1);
        if (bytes > rest.size()) return false;
        // The layer stack's own lookup, which answers to a layer's file too.
        SdfLayerRefPtr layer = layer_for_identifier(stage, std::string(file));
        std::optional<PlaceImage> image = PlaceImage::read(rest.substr(0, bytes));
        if (!layer || !image || !image->fits(layer)) return false;
        images.emplace_back(std::move(layer), std::move(*image));
        rest.remove_prefix(bytes);
    }
    bool laid = true;
    for (const auto& [layer, image] : images) {
        if (std::find(written.begin(), written.end(), layer) == written.end()) written.push_back(layer);
        laid = image.lay(layer) && laid;
    }
    return laid;
}

}  // namespace tovel::server
