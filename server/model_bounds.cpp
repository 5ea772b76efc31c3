#include "server/model_bounds.hpp"

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usdGeom/xformable.hpp"
#include "pipeline/cook/mesh_asset_cook.hpp"
#include "pipeline/cook/model_source.hpp"
#include "pipeline/prim/prim_readers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tovel::server {

namespace fs = std::filesystem;

namespace {

struct Box {
    std::array<double, 3> low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::infinity()};
    std::array<double, 3> high{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};

    [[nodiscard]] bool empty() const { return !(low[0] <= high[0] && low[1] <= high[1] && low[2] <= high[2]); }

    // `point` carried by `transform` (row vectors: the translation is the last row).
    void add(const usd::GfVec3f& point, const usd::GfMatrix4d& transform) {
        std::array<double, 3> moved{};
        for (int axis = 0; axis < 3; ++axis) {
            moved[axis] = point[0] * transform[0][axis] + point[1] * transform[1][axis] +
                          point[2] * transform[2][axis] + transform[3][axis];
            if (!std::isfinite(moved[axis])) return;  // a broken point bounds nothing
        }
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], moved[axis]);
            high[axis] = std::max(high[axis], moved[axis]);
        }
    }
};

// The prim's own extent as eight corners, else its points; a transformed
// extent's corners keep the box around what it bounds.
std::vector<usd::GfVec3f> measured_points(const usd::UsdPrim& prim) {
    if (const auto extent = read_usd_attr<usd::VtArray<usd::GfVec3f>>(prim, "extent"); extent && extent->size() == 2) {
        const usd::GfVec3f& a = (*extent)[0];
        const usd::GfVec3f& b = (*extent)[1];
        std::vector<usd::GfVec3f> corners;
        for (int corner = 0; corner < 8; ++corner) {
            corners.emplace_back((corner & 1) ? b[0] : a[0], (corner & 2) ? b[1] : a[1], (corner & 4) ? b[2] : a[2]);
        }
        return corners;
    }
    if (const auto points = read_usd_attr<usd::VtArray<usd::GfVec3f>>(prim, "points")) {
        return std::vector<usd::GfVec3f>(points->begin(), points->end());
    }
    return {};
}

void add_subtree(Box& box, const usd::UsdPrim& top, const usd::UsdPrim* frame, usd::UsdGeomXformCache& transforms) {
    for (const usd::UsdPrim& prim : usd::UsdPrimRange(top)) {
        const std::vector<usd::GfVec3f> points = measured_points(prim);
        if (points.empty()) continue;
        bool resets = false;
        const usd::GfMatrix4d transform = frame != nullptr ? transforms.ComputeRelativeTransform(prim, *frame, &resets)
                                                           : transforms.GetLocalToWorldTransform(prim);
        for (const usd::GfVec3f& point : points) box.add(point, transform);
    }
}

// The models the cook reads with its own readers rather than through USD.
bool is_cooked_model_file(const fs::path& file) {
    const std::string extension = lowercase_extension(file.string());
    return extension == ".obj" || extension == ".fbx";
}

// The geometry the cook makes of the model, which is what a runtime draws
// under the prim naming it: the model's own node transforms, its root's
// included, and its axis and unit correction are in it.
std::optional<ModelBounds> measure_cooked_model_bounds(const fs::path& file) {
    const std::optional<SourceAsset> asset = mesh_file_source_asset(file, "");
    if (!asset) return std::nullopt;
    std::optional<MeshGeometry> geometry;
    try {
        geometry = cook_mesh_asset_geometry_uncached(*asset, file.parent_path());
    } catch (const std::exception&) {
        return std::nullopt;  // beyond the cook budget: listed without bounds
    }
    if (!geometry || geometry->vertices.empty()) return std::nullopt;
    ModelBounds bounds;
    for (int axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(geometry->bounds_center[axis]) || !std::isfinite(geometry->bounds_dimensions[axis])) {
            return std::nullopt;
        }
        bounds.center[axis] = geometry->bounds_center[axis];
        bounds.dimensions[axis] = geometry->bounds_dimensions[axis];
    }
    return bounds;
}

bool is_measured_model_file(const fs::path& file) {
    return is_openusd_model_source(file.string()) || is_cooked_model_file(file);
}

}  // namespace

std::optional<ModelBounds> measure_model_bounds(const fs::path& file) {
    if (is_cooked_model_file(file)) return measure_cooked_model_bounds(file);
    if (!is_openusd_model_source(file.string())) return std::nullopt;
    // The file as it is on disk, on layers of its own: a listing measures
    // while edits change and reloads replace the served scenes' layers on
    // other threads, and a layer is not safe to read while it changes. (The
    // cache keys on the file's time and size too, not on unsaved edits.)
    const usd::SdfLayerRegistryScope own_layers;
    Box box;
    try {
        const usd::UsdStageRefPtr stage = usd::UsdStage::Open(file.string());
        if (!stage) return std::nullopt;
        usd::UsdGeomXformCache transforms;
        if (const usd::UsdPrim top = stage->GetDefaultPrim()) {
            add_subtree(box, top, &top, transforms);
        } else {
            for (const usd::UsdPrim& root : stage->GetPseudoRoot().GetChildren()) add_subtree(box, root, nullptr, transforms);
        }
    } catch (const std::exception&) {
        return std::nullopt;  // an unreadable layer lists without bounds
    }
    if (box.empty()) return std::nullopt;
    ModelBounds bounds;
    for (int axis = 0; axis < 3; ++axis) {
        bounds.center[axis] = 0.5 * (box.low[axis] + box.high[axis]);
        bounds.dimensions[axis] = box.high[axis] - box.low[axis];
    }
    return bounds;
}

std::optional<ModelBounds> ModelBoundsCache::bounds(const fs::path& file) {
    if (!is_measured_model_file(file)) return std::nullopt;
    std::error_code error;
    const fs::file_time_type written = fs::last_write_time(file, error);
    if (error) return std::nullopt;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) return std::nullopt;
    const std::string key = file.lexically_normal().string();
    {
        std::lock_guard lock(mutex_);
        const auto known = entries_.find(key);
        if (known != entries_.end() && known->second.written == written && known->second.size == size) {
            return known->second.bounds;
        }
    }
    // Measured outside the lock: two listings at once may both read a
    // changed layer, which costs a read and gives the same answer.
    Entry entry{written, size, measure_model_bounds(file)};
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(key, entry);
    return entry.bounds;
}

}  // namespace tovel::server
