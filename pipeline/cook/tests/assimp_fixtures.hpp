/*
 * Builds small assimp scenes by hand and writes them to disk, so that tests can read back geometry
 * they know exactly. A test fills plain value structs, hands them with its materials to
 * make_scene, then adds nodes below the root and points them at meshes by index before exporting.
 * The raw new calls follow assimp's ownership: destroying the aiScene frees its nodes, meshes and
 * materials, so the returned unique_ptr owns the whole tree.
 */
#pragma once

// Mesh files for the assimp route, built as in-memory scenes and written by
// assimp's own exporter ("fbxa" is its ASCII FBX writer).

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovel::test {

struct FixtureBone {
    std::string name;
    aiMatrix4x4 offset;                   // mesh space -> bone space at rest
    // Pairs of vertex index and weight; the index counts into the points of the mesh that holds
    // the bone.
    std::vector<std::pair<unsigned, float>> weights;
};

struct FixtureMesh {
    std::vector<aiVector3D> points;
    std::vector<std::vector<unsigned>> faces;
    // When given, needs one entry per point, because assimp reads mNumVertices normals.
    std::vector<aiVector3D> normals;  // empty: none
    std::vector<FixtureBone> bones;
    unsigned material = 0;
};

// Returns a borrowed pointer: the parent takes ownership of the new node and deletes it with the
// tree. The local transform is relative to the parent and defaults to identity.
inline aiNode* add_node(aiNode* parent, const std::string& name, const aiMatrix4x4& local = aiMatrix4x4()) {
    auto* node = new aiNode(name);
    node->mTransformation = local;
    node->mParent = parent;
    parent->addChildren(1, &node);
    return node;
}

inline aiMesh* make_mesh(const FixtureMesh& in) {
    auto* mesh = new aiMesh;
    // Both flags are set whatever the faces are, so one builder serves quads and triangles.
    mesh->mPrimitiveTypes = aiPrimitiveType_POLYGON | aiPrimitiveType_TRIANGLE;
    mesh->mMaterialIndex = in.material;
    mesh->mNumVertices = static_cast<unsigned>(in.points.size());
    mesh->mVertices = new aiVector3D[in.points.size()];
    std::copy(in.points.begin(), in.points.end(), mesh->mVertices);
    if (!in.normals.empty()) {
        mesh->mNormals = new aiVector3D[in.normals.size()];
        std::copy(in.normals.begin(), in.normals.end(), mesh->mNormals);
    }
    mesh->mNumFaces = static_cast<unsigned>(in.faces.size());
    mesh->mFaces = new aiFace[in.faces.size()];
    for (std::size_t f = 0; f < in.faces.size(); ++f) {
        mesh->mFaces[f].mNumIndices = static_cast<unsigned>(in.faces[f].size());
        mesh->mFaces[f].mIndices = new unsigned[in.faces[f].size()];
        std::copy(in.faces[f].begin(), in.faces[f].end(), mesh->mFaces[f].mIndices);
    }
    // A mesh without bones keeps a null array and a zero count, which is how assimp marks it as
    // unskinned.
    if (!in.bones.empty()) {
        mesh->mNumBones = static_cast<unsigned>(in.bones.size());
        mesh->mBones = new aiBone*[in.bones.size()];
        for (std::size_t b = 0; b < in.bones.size(); ++b) {
            auto* bone = new aiBone;
            bone->mName = aiString(in.bones[b].name);
            bone->mOffsetMatrix = in.bones[b].offset;
            bone->mNumWeights = static_cast<unsigned>(in.bones[b].weights.size());
            bone->mWeights = new aiVertexWeight[in.bones[b].weights.size()];
            for (std::size_t w = 0; w < in.bones[b].weights.size(); ++w)
                bone->mWeights[w] = aiVertexWeight(in.bones[b].weights[w].first, in.bones[b].weights[w].second);
            mesh->mBones[b] = bone;
        }
    }
    return mesh;
}

// A scene with a root node, the given materials (name, diffuse colour) and
// meshes; nodes are added by the caller.
inline std::unique_ptr<aiScene> make_scene(const std::vector<std::pair<std::string, aiColor4D>>& materials,
                                           const std::vector<FixtureMesh>& meshes) {
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("Root");
    scene->mNumMaterials = static_cast<unsigned>(materials.size());
    scene->mMaterials = new aiMaterial*[materials.size()];
    for (std::size_t i = 0; i < materials.size(); ++i) {
        auto* material = new aiMaterial;
        aiString name(materials[i].first);
        material->AddProperty(&name, AI_MATKEY_NAME);
        // AddProperty copies the value into the material, so neither the local name nor the
        // caller's vector has to outlive this loop.
        material->AddProperty(&materials[i].second, 1, AI_MATKEY_COLOR_DIFFUSE);
        scene->mMaterials[i] = material;
    }
    scene->mNumMeshes = static_cast<unsigned>(meshes.size());
    scene->mMeshes = new aiMesh*[meshes.size()];
    for (std::size_t i = 0; i < meshes.size(); ++i) scene->mMeshes[i] = make_mesh(meshes[i]);
    return scene;
}

inline void attach_mesh(aiNode* node, unsigned mesh) {
    // Sets the node's mesh list rather than adding to it, so call it once per node. The index
    // counts into the meshes given to make_scene.
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned[1]{mesh};
}

// FBX settings: up axis index and unit (centimetres per unit).
inline void set_fbx_space(aiScene& scene, int up_axis, double unit_scale_factor) {
    // Both entries are set by index into a block of exactly two. An up axis of 1 means Y and 2
    // means Z; a scale of 1.0 means centimetres and 100.0 metres.
    scene.mMetaData = aiMetadata::Alloc(2);
    scene.mMetaData->Set(0, "UpAxis", static_cast<std::int32_t>(up_axis));
    scene.mMetaData->Set(1, "UnitScaleFactor", unit_scale_factor);
}

inline void export_scene(const aiScene& scene, const char* format, const std::filesystem::path& file) {
    // The format id picks the writer, not the extension of the file, so the caller has to keep the
    // two in step.
    Assimp::Exporter exporter;
    if (exporter.Export(&scene, format, file.string()) != AI_SUCCESS)
        throw std::runtime_error(std::string("export failed: ") + exporter.GetErrorString());
}

}  // namespace tovel::test
