#pragma once

// What a runtime can consume: the input of derived-artifact selection. The
// runtime fills it from its own device; a new record holds conservative
// values that any runtime meets (RGBA8 textures, 32-bit indices, stereo sound).

#include <cstdint>
#include <string>
#include <vector>

namespace tovel {

struct TextureRuntimeCapabilities {
    bool rgba8 = true;
    // Can transcode UASTC into one of the other formats it has.
    bool basis_uastc_transcode = false;
    bool astc_4x4 = false;
    bool astc_6x6 = false;
    bool bc7 = false;
    bool bc5 = false;
    bool bc4 = false;
    bool etc2 = false;
    bool eac = false;
    std::uint32_t max_dimension_2d = 4096;
    std::uint32_t max_mip_count = 16;

    friend bool operator==(const TextureRuntimeCapabilities&, const TextureRuntimeCapabilities&) = default;
};

struct MeshRuntimeCapabilities {
    bool uint32_indices = true;
    bool normalized_vertex_formats = true;
    bool half_float_vertices = true;
    bool mesh_shaders = false;
    std::uint32_t max_vertex_attributes = 16;
    std::uint32_t max_vertex_stride = 256;  // bytes

    friend bool operator==(const MeshRuntimeCapabilities&, const MeshRuntimeCapabilities&) = default;
};

struct ShaderRuntimeCapabilities {
    std::vector<std::string> formats;
    std::vector<std::string> features;
    std::string feature_level;

    friend bool operator==(const ShaderRuntimeCapabilities&, const ShaderRuntimeCapabilities&) = default;
};

struct AudioRuntimeCapabilities {
    std::vector<std::string> codecs;  // encoding names such as "ogg-opus"
    std::uint32_t max_channels = 2;
    std::uint32_t max_sample_rate = 192000;
    std::uint32_t preferred_sample_rate = 48000;

    friend bool operator==(const AudioRuntimeCapabilities&, const AudioRuntimeCapabilities&) = default;
};

struct RuntimeResourceLimits {
    std::uint64_t texture_resident_bytes = 0;
    std::uint64_t mesh_resident_bytes = 0;
    std::uint64_t total_resident_bytes = 0;
    std::uint64_t max_single_artifact_bytes = 0;

    friend bool operator==(const RuntimeResourceLimits&, const RuntimeResourceLimits&) = default;
};

struct RuntimeCapabilities {
    std::string session_id;
    // 0 unknown, 1 metal, 2 webgpu, 3 d3d11, 4 opengl, 5 gles3.
    std::uint32_t graphics_api = 0;
    TextureRuntimeCapabilities texture;
    MeshRuntimeCapabilities mesh;
    ShaderRuntimeCapabilities shader;
    AudioRuntimeCapabilities audio;
    std::string cpu_architecture;
    RuntimeResourceLimits limits;

    friend bool operator==(const RuntimeCapabilities&, const RuntimeCapabilities&) = default;
};

}  // namespace tovel
