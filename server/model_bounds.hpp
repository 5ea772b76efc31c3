#pragma once

// The bounds a USD layer of the project brings into a scene it is
// referenced into, for the listing's "boundsCenter" and "boundsDimensions":
// an editor places a dropped layer by them, so its base stands on the
// surface it is dropped on. Measured in the frame of the layer's default
// prim without that prim's own transform, since the referencing prim's
// transform takes its place.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tovel::server {

struct ModelBounds {
    std::array<double, 3> center{};
    std::array<double, 3> dimensions{};
};

// Of the geometry under the default prim (every root prim when the layer
// names none): each prim's authored `extent`, else the spread of its
// `points`. None for a file that is not a USD layer, that cannot be read,
// or that holds no measurable geometry.
[[nodiscard]] std::optional<ModelBounds> measure_model_bounds(const std::filesystem::path& file);

// Measurements kept per file while its size and modification time stand, so
// a listing opens only the layers that changed since the last one. A layer
// that changes only through another file it refers to keeps its old bounds
// until it is touched itself.
class ModelBoundsCache {
public:
    [[nodiscard]] std::optional<ModelBounds> bounds(const std::filesystem::path& file);

private:
    struct Entry {
        std::filesystem::file_time_type written;
        std::uintmax_t size = 0;
        std::optional<ModelBounds> bounds;
    };

    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace tovel::server
