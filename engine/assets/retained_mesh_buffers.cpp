/*
 * Builds the keys under which meshes share buffers and owns the single process-wide map of them.
 * Removing an entry takes two steps in a fixed order: its animation view is destroyed explicitly,
 * then erasing it drops its share of the arena, whose destructor frees the GPU buffer with the
 * last share.
 */
#include "engine/assets/retained_mesh_buffers.hpp"

namespace tovel::runtime {

RetainedMeshKey make_retained_mesh_key(std::uint64_t asset_id, std::uint64_t content_hash, std::string artifact_key) {
    if (!artifact_key.empty()) return {0, 0, std::move(artifact_key)};
    // The unused parts stay zero so that assets 5 and 6 with the same hash 9 both give {0, 9, ""}
    // and compare equal.
    if (content_hash != 0) return {0, content_hash, {}};
    return {asset_id, 0, {}};
}

std::size_t RetainedMeshKeyHash::operator()(const RetainedMeshKey& key) const noexcept {
    std::size_t h = std::hash<std::uint64_t>{}(key.asset_id);
    h ^= std::hash<std::uint64_t>{}(key.content_hash) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= std::hash<std::string>{}(key.artifact_key) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

RetainedMeshBuffer::Arena::~Arena() {
    // Shutdown empties the map before the graphics device goes away; an arena
    // outliving it must not call into a device that no longer exists.
    if (buffer.id != 0 && sg_isvalid()) sg_destroy_buffer(buffer);
}

RetainedMeshBufferMap& retained_mesh_buffers() {
    static RetainedMeshBufferMap buffers;
    return buffers;
}

namespace {

void destroy_animation_view(RetainedMeshBuffer& buffer) {
    if (buffer.animation_view.id != 0) sg_destroy_view(buffer.animation_view);
    buffer.animation_view.id = 0;
}

} // namespace

void destroy_retained_mesh_buffers() {
    for (auto& [key, buffer] : retained_mesh_buffers()) destroy_animation_view(buffer);
    retained_mesh_buffers().clear();
}

bool destroy_retained_mesh_buffers_for_content(std::uint64_t content_hash) {
    bool removed = false;
    RetainedMeshBufferMap& buffers = retained_mesh_buffers();
    for (auto it = buffers.begin(); it != buffers.end();) {
        // An entry keyed by artifact has hash 0 in its key, so the hash stored in the buffer must
        // be compared too.
        if (it->second.content_hash != content_hash && it->first.content_hash != content_hash) {
            ++it;
            continue;
        }
        destroy_animation_view(it->second);
        it = buffers.erase(it);
        removed = true;
    }
    return removed;
}

} // namespace tovel::runtime
