#pragma once

// One asset of the open stage as the stage report lists it.

#include <cstdint>
#include <string>
#include <vector>

#include "apps/usd_editor/records/component_records.hpp"
#include "apps/usd_editor/records/json_fields.hpp"

namespace tovel::editor {

struct UsdAsset {
  std::uint64_t id = 0;
  std::string path;
  std::string name;
  std::string kind;
  std::string source;
  std::string storeURI;
  std::string shaderModel = "pbr";
  std::vector<double> baseColor{0.15, 0.55, 1.0, 1.0};
  double roughness = 0.55;
  double metallic = 0.0;
  std::string baseColorTexture;
  std::string normalTexture;
  std::string roughnessTexture;
  std::string metallicTexture;
  std::string emissiveTexture;
  std::vector<double> boundsCenter{0.0, 0.0, 0.0};
  std::vector<double> boundsDimensions{0.75, 0.75, 0.75};
  // Whether the decoded object carried both bounds keys (the bounds are real,
  // not the stand-ins). Has no key of its own: encoding writes both bounds
  // lists, so a round trip turns it true.
  bool hasBoundsMetadata = false;
  bool doubleSided = false;
  std::vector<MeshMaterialSlotItem> materialSlots;
  std::vector<ComponentProperty> scriptProperties;

  // Texts compare by canonical equivalence, everything else exactly.
  bool operator==(const UsdAsset& other) const;
};

struct MaterialPresentationRecord {
  UsdAsset asset;

  bool operator==(const MaterialPresentationRecord&) const = default;
};

void from_json(const Json& json, UsdAsset& out);
void to_json(OrderedJson& json, const UsdAsset& in);

}  // namespace tovel::editor
