/*
 * Gathers the field names into two structs of ready-made tokens, one for spec fields and one for
 * the lists of child names, each reached through an accessor that returns a shared instance.
 * Callers compare and look up fields through these members instead of building a token from text
 * each time.
 */
#pragma once

// The names of the fields specs carry, as stored in layers of every format.

#include "libs/usd/tf/token.hpp"

namespace tovel::usd {

// The initializer text is the name under which a field is stored, so changing it changes which
// data is found, while renaming a member only affects code.
struct SdfFieldKeysType {
    TfToken Active{"active"};
    TfToken ApiSchemas{"apiSchemas"};
    TfToken AssetInfo{"assetInfo"};
    TfToken ClipSets{"clipSets"};
    TfToken Clips{"clips"};
    TfToken ColorSpace{"colorSpace"};
    TfToken Comment{"comment"};
    TfToken ConnectionPaths{"connectionPaths"};
    TfToken Custom{"custom"};
    TfToken CustomData{"customData"};
    TfToken CustomLayerData{"customLayerData"};
    TfToken Default{"default"};
    TfToken DefaultPrim{"defaultPrim"};
    TfToken DisplayGroup{"displayGroup"};
    TfToken DisplayName{"displayName"};
    TfToken Documentation{"documentation"};
    TfToken ElementSize{"elementSize"};
    TfToken EndTimeCode{"endTimeCode"};
    TfToken ExpressionVariables{"expressionVariables"};
    TfToken FramePrecision{"framePrecision"};
    TfToken FramesPerSecond{"framesPerSecond"};
    TfToken Hidden{"hidden"};
    TfToken InheritPaths{"inheritPaths"};
    TfToken Instanceable{"instanceable"};
    TfToken Interpolation{"interpolation"};
    TfToken Kind{"kind"};
    // Distinct from Relocates: that key is in the registered prim field set, and this one is not.
    TfToken LayerRelocates{"layerRelocates"};
    TfToken MetersPerUnit{"metersPerUnit"};
    TfToken Owner{"owner"};
    // Singular, though the field holds a list op; SdfPathFieldIndex follows payload paths only
    // under this key.
    TfToken Payload{"payload"};
    TfToken Permission{"permission"};
    TfToken PrefixSubstitutions{"prefixSubstitutions"};
    TfToken PrimOrder{"primOrder"};
    TfToken PropertyOrder{"propertyOrder"};
    TfToken References{"references"};
    TfToken Relocates{"relocates"};
    TfToken SessionOwner{"sessionOwner"};
    TfToken Specializes{"specializes"};
    TfToken Specifier{"specifier"};
    TfToken StartTimeCode{"startTimeCode"};
    TfToken SubLayerOffsets{"subLayerOffsets"};
    TfToken SubLayers{"subLayers"};
    TfToken SuffixSubstitutions{"suffixSubstitutions"};
    TfToken SymmetryArguments{"symmetryArguments"};
    TfToken SymmetryFunction{"symmetryFunction"};
    TfToken TargetPaths{"targetPaths"};
    TfToken TimeCodesPerSecond{"timeCodesPerSecond"};
    TfToken TimeSamples{"timeSamples"};
    TfToken TypeName{"typeName"};
    TfToken UpAxis{"upAxis"};
    TfToken Variability{"variability"};
    TfToken VariantSelection{"variantSelection"};
    TfToken VariantSetNames{"variantSetNames"};
};

// The fields under these keys are read as token vectors of child names, from which the spec
// handles build child paths.
struct SdfChildrenKeysType {
    TfToken PrimChildren{"primChildren"};
    // The stored name is "properties", unlike its siblings, whose text matches the member name.
    // Attributes and relationships share this list.
    TfToken PropertyChildren{"properties"};
    TfToken VariantSetChildren{"variantSetChildren"};
    // Read from a variant set's spec, not from the prim's.
    TfToken VariantChildren{"variantChildren"};
};

const SdfFieldKeysType& SdfFieldKeys();
const SdfChildrenKeysType& SdfChildrenKeys();

// Whether `field` is prim metadata the schema defines. A layer may carry any
// field a file names, but a composed prim shows (and a flattened stage
// writes) only these.
bool SdfIsRegisteredPrimField(const TfToken& field);

}  // namespace tovel::usd
