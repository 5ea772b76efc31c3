/*
 * Compares asset records and converts them from and to JSON. Decoding asks for id, name, kind and
 * source as required keys and fills the others from a default-built record when they are missing.
 * Encoding writes a key for each field but hasBoundsMetadata, which decoding works out from the
 * keys present. A new field therefore needs a line in the comparison, the decoder and the encoder
 * alike.
 */
#include "apps/usd_editor/records/asset_record.hpp"

#include "apps/usd_editor/records/collation.hpp"

namespace tovel::editor {

using json_fields::ObjectReader;
using json_fields::ObjectWriter;

// Numbers are compared with no tolerance, so a NaN in either record makes the two unequal.
// hasBoundsMetadata takes part too: a record decoded without bounds differs from its own encoded
// and decoded copy, even though the bounds numbers match.
bool UsdAsset::operator==(const UsdAsset& o) const {
  const auto same = [](const std::string& a, const std::string& b) { return canonicallyEquivalent(a, b); };
  return id == o.id && same(path, o.path) && same(name, o.name) && same(kind, o.kind) && same(source, o.source) &&
         same(storeURI, o.storeURI) && same(shaderModel, o.shaderModel) && baseColor == o.baseColor &&
         roughness == o.roughness && metallic == o.metallic && same(baseColorTexture, o.baseColorTexture) &&
         same(normalTexture, o.normalTexture) && same(roughnessTexture, o.roughnessTexture) &&
         same(metallicTexture, o.metallicTexture) && same(emissiveTexture, o.emissiveTexture) &&
         boundsCenter == o.boundsCenter && boundsDimensions == o.boundsDimensions &&
         hasBoundsMetadata == o.hasBoundsMetadata && doubleSided == o.doubleSided &&
         materialSlots == o.materialSlots && scriptProperties == o.scriptProperties;
}

void from_json(const Json& json, UsdAsset& out) {
  const ObjectReader in(json);
  // The member initializers in the struct are the one source of the non-empty defaults, so
  // changing one there changes decoding as well.
  const UsdAsset defaults;
  in.required("id", out.id);
  in.defaulted("path", out.path, std::string());
  in.required("name", out.name);
  in.required("kind", out.kind);
  in.required("source", out.source);
  in.defaulted("storeURI", out.storeURI, std::string());
  in.defaulted("shaderModel", out.shaderModel, defaults.shaderModel);
  in.defaulted("baseColor", out.baseColor, defaults.baseColor);
  in.defaulted("roughness", out.roughness, defaults.roughness);
  in.defaulted("metallic", out.metallic, defaults.metallic);
  in.defaulted("baseColorTexture", out.baseColorTexture, std::string());
  in.defaulted("normalTexture", out.normalTexture, std::string());
  in.defaulted("roughnessTexture", out.roughnessTexture, std::string());
  in.defaulted("metallicTexture", out.metallicTexture, std::string());
  in.defaulted("emissiveTexture", out.emissiveTexture, std::string());
  in.defaulted("boundsCenter", out.boundsCenter, defaults.boundsCenter);
  in.defaulted("boundsDimensions", out.boundsDimensions, defaults.boundsDimensions);
  // Both keys are needed. With boundsCenter alone, that list is still read, but the dimensions are
  // the default 0.75 each and the flag stays false.
  out.hasBoundsMetadata = in.has("boundsCenter") && in.has("boundsDimensions");
  in.defaulted("doubleSided", out.doubleSided, false);
  in.defaulted("materialSlots", out.materialSlots, std::vector<MeshMaterialSlotItem>());
  in.defaulted("scriptProperties", out.scriptProperties, std::vector<ComponentProperty>());
}

// The order of the puts is the order of the keys in the encoded object, since ordered JSON keeps
// insertion order.
void to_json(OrderedJson& json, const UsdAsset& in) {
  ObjectWriter out(json);
  out.put("id", in.id);
  out.put("path", in.path);
  out.put("name", in.name);
  out.put("kind", in.kind);
  out.put("source", in.source);
  out.put("storeURI", in.storeURI);
  out.put("shaderModel", in.shaderModel);
  out.put("baseColor", in.baseColor);
  out.put("roughness", in.roughness);
  out.put("metallic", in.metallic);
  out.put("baseColorTexture", in.baseColorTexture);
  out.put("normalTexture", in.normalTexture);
  out.put("roughnessTexture", in.roughnessTexture);
  out.put("metallicTexture", in.metallicTexture);
  out.put("emissiveTexture", in.emissiveTexture);
  out.put("boundsCenter", in.boundsCenter);
  out.put("boundsDimensions", in.boundsDimensions);
  out.put("doubleSided", in.doubleSided);
  out.put("materialSlots", in.materialSlots);
  out.put("scriptProperties", in.scriptProperties);
}

}  // namespace tovel::editor
