/*
 * Holds the single instances of the field and children key tables, and the set of prim metadata
 * names built from them. All three are created on first use, the set drawing on both tables.
 */
#include "libs/usd/sdf/schema.hpp"

#include <unordered_set>

namespace tovel::usd {

const SdfFieldKeysType& SdfFieldKeys() {
    // Allocated once and never deleted, so the returned reference stays valid even for code
    // running during static destruction at exit. Initialization is thread-safe, as for any
    // function-local static.
    static const SdfFieldKeysType* keys = new SdfFieldKeysType;
    return *keys;
}

const SdfChildrenKeysType& SdfChildrenKeys() {
    static const SdfChildrenKeysType* keys = new SdfChildrenKeysType;
    return *keys;
}

bool SdfIsRegisteredPrimField(const TfToken& field) {
    // A new prim field key must be added here too, or it counts as unregistered.
    static const auto* fields = [] {
        const auto& k = SdfFieldKeys();
        const auto& c = SdfChildrenKeys();
        return new std::unordered_set<TfToken, TfTokenHash>{
            k.Active, k.ApiSchemas, k.AssetInfo, k.ClipSets, k.Clips, k.Comment, k.CustomData, k.DisplayName,
            k.Documentation, k.Hidden, k.InheritPaths, k.Instanceable, k.Kind, k.Payload, k.Permission,
            k.PrefixSubstitutions, k.PrimOrder, k.PropertyOrder, k.References, k.Relocates, k.Specializes,
            k.Specifier, k.SuffixSubstitutions, k.SymmetryArguments, k.SymmetryFunction, k.TypeName,
            k.VariantSelection, k.VariantSetNames, c.PrimChildren, c.PropertyChildren, c.VariantSetChildren,
            TfToken("displayGroupOrder"), TfToken("prefix"), TfToken("suffix"), TfToken("symmetricPeer"),
            TfToken("sdrMetadata"),
            // Registered by schema modules rather than the layer format; still prim
            // metadata, so flattening and copying keep them.
            TfToken("inactiveIds"), TfToken("payloadAssetDependencies")};
    }();
    return fields->count(field) != 0;
}

}  // namespace tovel::usd
