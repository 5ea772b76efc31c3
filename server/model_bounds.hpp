#pragma once

// The bounds a model of the project brings into a scene it is dropped
// into, for the listing's "boundsCenter" and "boundsDimensions": an editor
// places a dropped model by them, so its base stands on the surface it is
// dropped on. A USD layer is measured in the frame of its default prim
// without that prim's own transform, since the referencing prim's transform
// takes its place; an OBJ or FBX model as the cook makes its mesh, with the
// model's own root transform and axis and unit correction, as it is drawn.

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

// Of a USD layer, the geometry under the default prim (every root prim when
// the layer names none): each prim's authored `extent`, else the spread of
// its `points`. Of an OBJ or FBX model, its cooked mesh. None for any other
// file, one that cannot be read, or one that holds no measurable geometry.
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
