#pragma once

// Binds every asset of the loaded scene to the key of the content it stands
// for, tells the snapshot loader which assets did not change between two
// asset tables, and remembers which keys are resident. Used under the state
// mutex.

#include "engine/core/scene/cooked_scene.hpp"
#include "engine/render/state/runtime_resource_key.hpp"

#include <map>
#include <set>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace tovel::runtime {

struct RuntimeResourceTransition {
    std::set<StableAssetId> unchanged_assets;
    std::vector<RuntimeResourceKey> keys_to_load;    // ascending
    std::vector<RuntimeResourceKey> keys_to_release; // ascending
};

class RuntimeResourceBroker {
public:
    struct LogicalBinding {
        AssetKind kind = AssetKind::unknown;
        RuntimeResourceKey key;
        std::string source; // only while the asset has no content hash
    };

    // Replaces the bindings; the resident set is left as it is.
    RuntimeResourceTransition apply_asset_table(std::span<const CookedAssetBlob> assets);
    // A variant-0 key is also resident when any variant of its content is.
    [[nodiscard]] bool is_resident(const RuntimeResourceKey& key) const;
    void mark_resident(const RuntimeResourceKey& key);
    void forget(const RuntimeResourceKey& key);
    void clear();

    [[nodiscard]] const std::map<StableAssetId, LogicalBinding>& bindings() const { return bindings_; }

private:
    std::map<StableAssetId, LogicalBinding> bindings_;
    std::set<RuntimeResourceKey> resident_;
};

} // namespace tovel::runtime
