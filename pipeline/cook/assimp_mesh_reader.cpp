/*
 * Loads a model file through assimp and flattens its node tree into one mesh geometry in world
 * space, with material slots and, when the file has an animation, sampled skinning.
 * read_assimp_mesh_geometry imports the file behind a restricted file system, and AssimpConversion
 * does the rest in run(). There the budget check also fixes the animation and its sample times,
 * the world matrices are computed next, and the mesh instances are cooked after that, because
 * cooking looks up those matrices. The scene belongs to the importer and is merely borrowed, so
 * conversion must finish while the importer lives.
 */
#include "pipeline/cook/assimp_mesh_reader.hpp"

#include "pipeline/cook/mesh_cook_budget.hpp"
#include "pipeline/cook/mesh_geometry_builder.hpp"
#include "pipeline/cook/model_source.hpp"
#include "pipeline/cook/skin_rules.hpp"
#include "pipeline/cook/source_file.hpp"

#include "engine/core/ids/animation_clip_id.hpp"

#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <unordered_map>

namespace tovel {
namespace fs = std::filesystem;

namespace {

constexpr double kSampleRate = 30.0;
constexpr std::size_t kMaxSamples = 240;

// Resolving links and dot-dot parts gives one spelling per file, so allowed() can compare paths
// directly. The weak form also accepts a path that does not exist.
std::optional<fs::path> canonical_path(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) return std::nullopt;
    return canonical;
}

// Serves the named file and, for OBJ, material libraries beside it; nothing
// else is opened, and nothing is ever written.
class ConfinedIOSystem : public Assimp::IOSystem {
public:
    // `file` must already be canonical, since allowed() compares canonical paths with it.
    ConfinedIOSystem(fs::path file, bool allow_material_libraries)
        : file_(std::move(file)), folder_(file_.parent_path()), allow_material_libraries_(allow_material_libraries) {}

    bool Exists(const char* path) const override { return allowed(path).has_value(); }
    char getOsSeparator() const override { return '/'; }

    Assimp::IOStream* Open(const char* path, const char* mode) override {
        if (!mode || std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+')) return nullptr;
        auto target = allowed(path);
        if (!target) return nullptr;
        auto bytes = read_source_file(*target, 0, kMeshCookMaxSourceBytes);
        if (!bytes) return nullptr;
        // The stream is told to own the buffer and releases it with delete[], so it has to come
        // from new[]. At least one byte is allocated, even for an empty file.
        auto* buffer = new std::uint8_t[bytes->empty() ? 1 : bytes->size()];
        if (!bytes->empty()) std::memcpy(buffer, bytes->data(), bytes->size());
        return new Assimp::MemoryIOStream(buffer, bytes->size(), true);
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

private:
    std::optional<fs::path> allowed(const char* path) const {
        if (!path) return std::nullopt;
        auto canonical = canonical_path(fs::path(path));
        if (!canonical) return std::nullopt;
        if (*canonical == file_) return canonical;
        // Checked after links are resolved: the library must sit directly in the model's folder,
        // so a link there that leads elsewhere is refused.
        if (allow_material_libraries_ && canonical->parent_path() == folder_ &&
            lowercase_extension(canonical->string()) == ".mtl")
            return canonical;
        return std::nullopt;
    }

    // Declared before folder_, which is initialised from it.
    fs::path file_;
    fs::path folder_;
    bool allow_material_libraries_;
};

// Column-vector matrices as assimp keeps them.
using Matrix = aiMatrix4x4;

std::optional<double> metadata_number(const aiScene& scene, const char* key) {
    if (!scene.mMetaData) return std::nullopt;
    const aiMetadata& data = *scene.mMetaData;
    for (unsigned i = 0; i < data.mNumProperties; ++i) {
        // The first entry with the key decides, even when its type is not a number and the result
        // is none.
        if (std::strcmp(data.mKeys[i].C_Str(), key) != 0) continue;
        const aiMetadataEntry& entry = data.mValues[i];
        if (!entry.mData) return std::nullopt;
        switch (entry.mType) {
            case AI_INT32: return *static_cast<const std::int32_t*>(entry.mData);
            case AI_UINT64: return static_cast<double>(*static_cast<const std::uint64_t*>(entry.mData));
            case AI_FLOAT: return *static_cast<const float*>(entry.mData);
            case AI_DOUBLE: return *static_cast<const double*>(entry.mData);
            default: return std::nullopt;
        }
    }
    return std::nullopt;
}

// The FBX file's axes and unit to +Y up, +X right, +Z front and metres. FBX
// units are centimetres unless the file says otherwise.
Matrix fbx_space_conversion(const aiScene& scene) {
    auto axis = [&](const char* key, const char* sign_key, int fallback) {
        int index = fallback;
        if (auto value = metadata_number(scene, key); value && *value >= 0 && *value <= 2) index = static_cast<int>(*value);
        double sign = 1.0;
        if (auto value = metadata_number(scene, sign_key); value && *value < 0) sign = -1.0;
        std::array<double, 3> v{0, 0, 0};
        v[static_cast<std::size_t>(index)] = sign;
        return std::pair{index, v};
    };
    auto [up_index, up] = axis("UpAxis", "UpAxisSign", 1);
    auto [right_index, right] = axis("CoordAxis", "CoordAxisSign", 0);
    // Both on one axis would leave a flat matrix, so right moves to Y when up is X and to X
    // otherwise.
    if (right_index == up_index) {
        right = {0, 0, 0};
        right[up_index == 0 ? 1 : 0] = 1.0;
    }
    // Front is right cross up, not read from the file, so the result is not mirrored. For a Z-up
    // file with X to the right it is (0, -1, 0), which takes a point (x, y, z) to (x, z, -y)
    // before scaling.
    const std::array<double, 3> front{right[1] * up[2] - right[2] * up[1], right[2] * up[0] - right[0] * up[2],
                                      right[0] * up[1] - right[1] * up[0]};
    double unit_cm = 1.0;
    if (auto value = metadata_number(scene, "UnitScaleFactor"); value && std::isfinite(*value) && *value > 0)
        unit_cm = *value;
    // One centimetre gives 0.01 and an inch, 2.54, gives 0.0254. The lower limit keeps the matrix
    // from collapsing to zero, as inverses of the world matrices are needed for normals and
    // skinning.
    const auto s = static_cast<ai_real>(std::max(unit_cm / 100.0, 1e-8));
    Matrix m;
    const std::array<const std::array<double, 3>*, 3> rows{&right, &up, &front};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c) m[r][c] = static_cast<ai_real>((*rows[r])[c]) * s;
    return m;
}

struct AnimationChoice {
    const aiAnimation* animation = nullptr;
    double ticks_per_second = 0;
    double duration = 0;  // seconds
};

// The longest animation; ties keep the earlier one.
AnimationChoice longest_animation(const aiScene& scene) {
    AnimationChoice best;
    for (unsigned i = 0; i < scene.mNumAnimations; ++i) {
        const aiAnimation* animation = scene.mAnimations[i];
        if (!animation) continue;
        // Without a rate, 25 ticks count as a second: 50 ticks last 2 seconds.
        const double tps = animation->mTicksPerSecond > 0 ? animation->mTicksPerSecond : 25.0;
        const double duration = animation->mDuration / tps;
        if (!std::isfinite(duration) || duration <= 0) continue;
        if (!best.animation || duration > best.duration) best = {animation, tps, duration};
    }
    return best;
}

aiVector3D blend(const aiVector3D& a, const aiVector3D& b, ai_real f) { return a + (b - a) * f; }

aiQuaternion blend(const aiQuaternion& a, const aiQuaternion& b, ai_real f) {
    aiQuaternion out;
    aiQuaternion::Interpolate(out, a, b, f);
    return out.Normalize();
}

// The channel value at `time`: the end keys hold outside the keyed range,
// neighbouring keys are blended inside it. Keys are in ascending time.
template <class Key>
auto interpolate_keys(const Key* keys, unsigned count, double time) -> decltype(keys[0].mValue) {
    // Index of the first key later than `time`. With keys at 0, 10 and 20, time 15 gives 2 and a
    // blend halfway between keys 1 and 2; time 20 gives 3 and the last key. `count` must be at
    // least 1, which animated_local checks.
    const auto after = static_cast<std::size_t>(
        std::upper_bound(keys, keys + count, time, [](double t, const Key& k) { return t < k.mTime; }) - keys);
    if (after == 0) return keys[0].mValue;
    if (after >= count) return keys[count - 1].mValue;
    const Key& a = keys[after - 1];
    const Key& b = keys[after];
    const double span = b.mTime - a.mTime;
    return blend(a.mValue, b.mValue, static_cast<ai_real>(span > 0 ? (time - a.mTime) / span : 0.0));
}

// The node's local matrix at a time given in ticks. A channel replaces the parts it has keys for;
// the others keep the value split out of the node's rest matrix.
Matrix animated_local(const aiNode& node, const aiNodeAnim* channel, double ticks) {
    if (!channel) return node.mTransformation;
    aiVector3D scaling, position;
    aiQuaternion rotation;
    node.mTransformation.Decompose(scaling, rotation, position);
    if (channel->mNumPositionKeys > 0 && channel->mPositionKeys)
        position = interpolate_keys(channel->mPositionKeys, channel->mNumPositionKeys, ticks);
    if (channel->mNumRotationKeys > 0 && channel->mRotationKeys)
        rotation = interpolate_keys(channel->mRotationKeys, channel->mNumRotationKeys, ticks);
    if (channel->mNumScalingKeys > 0 && channel->mScalingKeys)
        scaling = interpolate_keys(channel->mScalingKeys, channel->mNumScalingKeys, ticks);
    return Matrix(scaling, rotation, position);
}

// The world matrix (conversion included) of every node, at rest or at a time.
void collect_world(const aiNode& node, const Matrix& parent, const std::unordered_map<std::string, const aiNodeAnim*>* channels,
                   double ticks, std::unordered_map<const aiNode*, Matrix>& out, unsigned depth) {
    // Node trees come from the file; a depth cap keeps recursion bounded.
    if (depth > 1024) return;
    const aiNodeAnim* channel = nullptr;
    if (channels) {
        // Channels refer to nodes by name; a node without one keeps its rest matrix but still
        // follows its parents.
        auto found = channels->find(node.mName.C_Str());
        if (found != channels->end()) channel = found->second;
    }
    const Matrix world = parent * animated_local(node, channel, ticks);
    out[&node] = world;
    for (unsigned i = 0; i < node.mNumChildren; ++i) {
        if (node.mChildren && node.mChildren[i]) collect_world(*node.mChildren[i], world, channels, ticks, out, depth + 1);
    }
}

// One use of a mesh by a node. A mesh that several nodes refer to is cooked once for each.
struct MeshInstance {
    const aiNode* node;
    const aiMesh* mesh;
};

void collect_instances(const aiScene& scene, const aiNode& node, std::vector<MeshInstance>& out, unsigned depth) {
    // The same cap as in collect_world, so each node gathered here has a rest matrix to look up.
    if (depth > 1024) return;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        if (!node.mMeshes || node.mMeshes[i] >= scene.mNumMeshes || !scene.mMeshes) continue;
        const aiMesh* mesh = scene.mMeshes[node.mMeshes[i]];
        if (mesh && mesh->mVertices && mesh->mNumVertices > 0 && mesh->mNumFaces > 0 && mesh->mFaces)
            out.push_back({&node, mesh});
    }
    for (unsigned i = 0; i < node.mNumChildren; ++i) {
        if (node.mChildren && node.mChildren[i]) collect_instances(scene, *node.mChildren[i], out, depth + 1);
    }
}

std::array<float, 4> material_color(const aiMaterial& material) {
    aiColor4D color(1, 1, 1, 1);
    if (material.Get(AI_MATKEY_BASE_COLOR, color) != aiReturn_SUCCESS) {
        color = aiColor4D(1, 1, 1, 1);
        (void)material.Get(AI_MATKEY_COLOR_DIFFUSE, color);
    }
    auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    float alpha = color.a;
    float opacity = 1.0f;
    if (material.Get(AI_MATKEY_OPACITY, opacity) == aiReturn_SUCCESS) alpha = opacity;
    // Zero, NaN and values outside the range become fully opaque: an opacity of 0 cooks as 1, and
    // 0.25 stays.
    if (!(alpha > 0.0f && alpha <= 1.0f)) alpha = 1.0f;
    return {unit(color.r), unit(color.g), unit(color.b), alpha};
}

// Transposes into row-vector layout, which puts the translation into elements 12 to 14.
std::array<float, 16> row_vector_floats(const Matrix& column) {
    std::array<float, 16> out{};
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c) out[r * 4 + c] = static_cast<float>(column[c][r]);
    return out;
}

bool finite3(const CookVec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Holds the state of one conversion. run() moves the geometry out at its end, so an object serves
// for one call.
class AssimpConversion {
public:
    AssimpConversion(const aiScene& scene, bool fbx) : scene_(scene) {
        // For other formats conversion_ stays the identity, and the file's own axes and units are
        // kept.
        if (fbx) conversion_ = fbx_space_conversion(scene);
    }

    std::optional<MeshGeometry> run() {
        if (!scene_.mRootNode) return std::nullopt;
        std::vector<MeshInstance> instances;
        collect_instances(scene_, *scene_.mRootNode, instances, 0);
        // Must come first: besides throwing for a mesh past the budget, it chooses animation_ and
        // fills sample_times_, which the steps below rely on.
        check_budget(instances);

        // Passing the conversion as the root's parent carries axes and units into the world
        // matrices of all nodes.
        collect_world(*scene_.mRootNode, conversion_, nullptr, 0, rest_world_, 0);
        if (animation_.animation) prepare_samples();

        for (const MeshInstance& instance : instances) cook_instance(instance);
        finalize_material_submeshes(geometry_, slot_indices_);
        wrap_up_skinning();
        return preserve_authored_mesh_geometry(std::move(geometry_), bounds_);
    }

private:
    void check_budget(const std::vector<MeshInstance>& instances) {
        animation_ = longest_animation(scene_);
        std::uint64_t triangles = 0;
        std::uint64_t joints = 0;
        for (const MeshInstance& instance : instances) {
            // Points and lines survive triangulation as faces with one or two indices;
            // cook_instance skips them, so they are not counted.
            for (unsigned f = 0; f < instance.mesh->mNumFaces; ++f)
                if (instance.mesh->mFaces[f].mNumIndices == 3) ++triangles;
            if (animation_.animation) joints += instance.mesh->mNumBones;
        }
        require_mesh_cook_budget(3 * triangles, 3 * triangles, kComposedMeshTooLarge);
        if (animation_.animation) {
            sample_times_ = animation_sample_times(0.0, animation_.duration);
            // Skinning stores one matrix per joint and sample, so 100 joints over 240 samples come
            // to 24000. Joints count again for each instance of a mesh, just as skin_instance adds
            // them.
            if (joints * sample_times_.size() > kMeshCookMaxSkinningMatrices) throw std::runtime_error(kComposedMeshTooLarge);
        }
    }

    void prepare_samples() {
        const aiAnimation& animation = *animation_.animation;
        for (unsigned i = 0; i < animation.mNumChannels; ++i) {
            const aiNodeAnim* channel = animation.mChannels ? animation.mChannels[i] : nullptr;
            // emplace keeps the first channel when two name the same node.
            if (channel) channels_.emplace(channel->mNodeName.C_Str(), channel);
        }
        sampled_world_.resize(sample_times_.size());
        // Sample times are in seconds and key times in ticks, hence the factor.
        for (std::size_t s = 0; s < sample_times_.size(); ++s)
            collect_world(*scene_.mRootNode, conversion_, &channels_, sample_times_[s] * animation_.ticks_per_second,
                          sampled_world_[s], 0);
    }

    // Returns the slot of a material and its colour, creating the slot on first use so that meshes
    // with the same material share it. slot_indices_ is resized with each new slot to stay
    // parallel to geometry_.material_slots.
    std::uint32_t slot_for(unsigned material_index, std::array<float, 4>& out_color) {
        if (scene_.mMaterials && material_index < scene_.mNumMaterials && scene_.mMaterials[material_index]) {
            auto found = material_slots_.find(material_index);
            if (found == material_slots_.end()) {
                const aiMaterial& material = *scene_.mMaterials[material_index];
                aiString name;
                (void)material.Get(AI_MATKEY_NAME, name);
                const std::uint32_t slot = append_material_slot(geometry_, name.C_Str());
                slot_indices_.resize(geometry_.material_slots.size());
                found = material_slots_.emplace(material_index, std::pair{slot, material_color(material)}).first;
            }
            out_color = found->second.second;
            return found->second.first;
        }
        // Shared by the meshes whose material index leads to no material.
        if (!default_slot_) {
            default_slot_ = append_material_slot(geometry_, "Default Material");
            slot_indices_.resize(geometry_.material_slots.size());
        }
        out_color = {1, 1, 1, 1};
        return *default_slot_;
    }

    // Joints and palettes of one skinned mesh instance; the per-vertex
    // influences, or empty when the mesh gets no skinning.
    std::vector<VertexSkinInfluence> skin_instance(const MeshInstance& instance) {
        const aiMesh& mesh = *instance.mesh;
        // No sample times means no animation, and the mesh is cooked at rest without joints.
        if (sample_times_.empty() || mesh.mNumBones == 0 || !mesh.mBones) return {};
        const std::uint64_t base = geometry_.joints.size();
        if (base + mesh.mNumBones >= (std::uint64_t{1} << 32)) return {};
        std::unordered_map<std::string, std::uint32_t> joint_of_bone;
        std::vector<const aiNode*> bone_nodes;
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const aiBone* bone = mesh.mBones[b];
            const aiNode* node = bone ? scene_.mRootNode->FindNode(bone->mName) : nullptr;
            // One bone without a node drops the skin of the whole mesh. This happens before
            // anything is added to geometry_, so no half-filled joints are left behind.
            if (!node) return {};
            bone_nodes.push_back(node);
            joint_of_bone.emplace(bone->mName.C_Str(), static_cast<std::uint32_t>(base + b));
        }
        // Inverse() changes the matrix it is called on, so it works on a copy and rest_world_
        // stays intact.
        const Matrix rest_inverse = Matrix(rest_world_.at(instance.node)).Inverse();
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const aiNode* parent = bone_nodes[b]->mParent;
            std::int32_t parent_joint = -1;
            // Climbs past nodes that are not bones of this mesh to the nearest ancestor that is
            // one. -1 marks a joint without such a parent.
            for (unsigned depth = 0; parent && depth < 1024; parent = parent->mParent, ++depth) {
                auto found = joint_of_bone.find(parent->mName.C_Str());
                if (found != joint_of_bone.end()) {
                    parent_joint = static_cast<std::int32_t>(found->second);
                    break;
                }
            }
            // Joints go in by bone order, so bone b is joint base + b: with 10 joints present,
            // bone 2 becomes joint 12. The palettes below have to be added in the same order.
            geometry_.joints.push_back({mesh.mBones[b]->mName.C_Str(), parent_joint});
        }
        // The frames are shared by all skinned instances; each instance adds its matrices after
        // those of the earlier ones.
        if (geometry_.skinning_frames.empty()) geometry_.skinning_frames.resize(sample_times_.size());
        std::vector<VertexSkinInfluence> influences;
        if (geometry_.skinning_frames.size() != sample_times_.size()) return influences;
        for (std::size_t s = 0; s < sample_times_.size(); ++s) {
            auto& matrices = geometry_.skinning_frames[s].joint_matrices;
            for (unsigned b = 0; b < mesh.mNumBones; ++b) {
                // World rest position -> mesh space -> bone space -> animated world.
                const Matrix palette = sampled_world_[s].at(bone_nodes[b]) * mesh.mBones[b]->mOffsetMatrix * rest_inverse;
                matrices.push_back(row_vector_floats(palette));
            }
        }
        influences.resize(mesh.mNumVertices);
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const aiBone& bone = *mesh.mBones[b];
            for (unsigned w = 0; w < bone.mNumWeights && bone.mWeights; ++w) {
                const aiVertexWeight& weight = bone.mWeights[w];
                if (weight.mVertexId < influences.size())
                    add_skin_influence(influences[weight.mVertexId], static_cast<std::uint32_t>(base + b), weight.mWeight);
            }
        }
        for (auto& influence : influences) normalize_skin_influence(influence);
        return influences;
    }

    void cook_instance(const MeshInstance& instance) {
        const aiMesh& mesh = *instance.mesh;
        const Matrix& world = rest_world_.at(instance.node);
        aiMatrix3x3 normal_matrix(world);
        // The inverse transpose keeps normals perpendicular under uneven scale: with a scale of
        // (2, 1, 1), a normal (1, 1, 0) becomes (0.5, 1, 0) before it is normalised.
        normal_matrix.Inverse().Transpose();
        const std::vector<VertexSkinInfluence> influences = skin_instance(instance);
        std::array<float, 4> color{1, 1, 1, 1};
        const std::uint32_t slot = slot_for(mesh.mMaterialIndex, color);
        const bool has_normals = mesh.mNormals != nullptr;
        const bool has_uvs = mesh.mTextureCoords[0] != nullptr;
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3 || !face.mIndices) continue;
            TriangleCorners corners;
            bool usable = true;
            for (std::size_t c = 0; c < 3 && usable; ++c) {
                const unsigned index = face.mIndices[c];
                // One bad index or one non-finite point drops the whole triangle before anything
                // is appended.
                if (index >= mesh.mNumVertices) {
                    usable = false;
                    break;
                }
                const aiVector3D p = world * mesh.mVertices[index];
                corners.points[c] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
                usable = finite3(corners.points[c]);
                if (has_normals) {
                    const aiVector3D n = normal_matrix * mesh.mNormals[index];
                    corners.normals[c] = normalized_or_up({n.x, n.y, n.z});
                }
                if (has_uvs) corners.texcoords[c] = CookVec2{mesh.mTextureCoords[0][index].x, mesh.mTextureCoords[0][index].y};
                // `influences` is empty for a mesh without a skin, so its corners get none.
                if (index < influences.size()) corners.influences[c] = influences[index];
            }
            if (!usable) continue;
            append_triangle(geometry_, bounds_, kIdentityCookMatrix, corners, color);
            const auto last = static_cast<std::uint32_t>(geometry_.indices.size());
            // Files the last three positions of the index list under the material's slot: 6, 7 and
            // 8 when the list holds 9.
            for (std::uint32_t k = 3; k > 0; --k) slot_indices_[slot].push_back(last - k);
        }
    }

    void wrap_up_skinning() {
        // Frames exist once an instance got a skin. They become a single clip named Default that
        // starts at frame 0 and covers them all.
        if (!geometry_.skinning_frames.empty() && geometry_.animation_clips.empty()) {
            geometry_.animation_duration_seconds = static_cast<float>(animation_.duration);
            geometry_.animation_frames_per_second = static_cast<float>(kSampleRate);
            geometry_.animation_clips.push_back({"Default", make_animation_clip_id("Default"), 0,
                                                 static_cast<std::uint32_t>(geometry_.skinning_frames.size()),
                                                 geometry_.animation_duration_seconds, geometry_.animation_frames_per_second});
        }
        keep_valid_skin_data(geometry_);
    }

    // Borrowed, as are the node and channel pointers in the maps below; the scene must outlive
    // this object.
    const aiScene& scene_;
    Matrix conversion_;
    AnimationChoice animation_;
    std::vector<double> sample_times_;
    std::unordered_map<std::string, const aiNodeAnim*> channels_;
    std::unordered_map<const aiNode*, Matrix> rest_world_;
    std::vector<std::unordered_map<const aiNode*, Matrix>> sampled_world_;
    std::unordered_map<unsigned, std::pair<std::uint32_t, std::array<float, 4>>> material_slots_;
    std::optional<std::uint32_t> default_slot_;
    // Positions in geometry_.indices, grouped by slot number.
    std::vector<std::vector<std::uint32_t>> slot_indices_;
    MeshGeometry geometry_;
    CookBounds bounds_;
};

}  // namespace

std::vector<double> animation_sample_times(double begin, double duration) {
    if (!std::isfinite(duration) || duration <= 0 || !std::isfinite(begin)) return {};
    const double n = std::ceil(kSampleRate * duration);
    // One second gives 31 samples, 0.01 seconds gives the minimum of 2, and 10 seconds gives the
    // cap of 240, spread wider. The comparison is made in double, so a huge duration does not
    // overflow the conversion to an integer.
    const std::size_t count = n + 1 >= static_cast<double>(kMaxSamples) ? kMaxSamples
                              : std::max<std::size_t>(2, static_cast<std::size_t>(n) + 1);
    std::vector<double> times(count);
    // Both ends are included; at least two samples keep the divisor above zero.
    for (std::size_t i = 0; i < count; ++i)
        times[i] = begin + duration * static_cast<double>(i) / static_cast<double>(count - 1);
    return times;
}

std::optional<MeshGeometry> read_assimp_mesh_geometry(const fs::path& file) {
    auto canonical = canonical_path(file);
    if (!canonical) return std::nullopt;
    const std::string extension = lowercase_extension(canonical->string());
    const bool fbx = extension == ".fbx";
    Assimp::Importer importer;
    // The importer takes ownership of the handler and deletes it.
    importer.SetIOHandler(new ConfinedIOSystem(*canonical, extension == ".obj"));
    // Otherwise assimp would split FBX pivots into extra helper nodes between the real ones.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_TEXTURES, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_CAMERAS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_LIGHTS, false);
    const aiScene* scene = nullptr;
    // Exceptions from the import give none, while a budget error thrown by the conversion below
    // still reaches the caller.
    try {
        scene = importer.ReadFile(canonical->string(), aiProcess_Triangulate | aiProcess_ValidateDataStructure);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) return std::nullopt;
    return convert_assimp_scene(*scene, fbx);
}

std::optional<MeshGeometry> convert_assimp_scene(const aiScene& scene, bool fbx) {
    return AssimpConversion(scene, fbx).run();
}

}  // namespace tovel
