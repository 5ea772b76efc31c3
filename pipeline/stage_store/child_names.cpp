/*
 * Collects the lower-cased names of the active children and tries numbered candidates until one is
 * free, reading the stage without writing to it.
 */
#include "pipeline/stage_store/child_names.hpp"

#include "pipeline/prim/ascii_case.hpp"

#include <cstdint>
#include <set>

namespace tovel {

std::string unique_active_child_name(const usd::UsdPrim& parent, const std::string& name, const usd::SdfPath& ignore,
                                     const std::set<std::string>& also_taken) {
    std::set<std::string> taken = also_taken;
    for (const usd::UsdPrim& child : parent.GetChildren()) {
        if (!child.IsActive() || (!ignore.IsEmpty() && child.GetPath() == ignore)) continue;
        taken.insert(ascii_lowercase(child.GetName().GetString()));
    }
    std::string candidate = name;
    // With "Box" and "box2" taken, "Box" and "Box2" both collide and "Box3" is returned.
    for (std::uint64_t counter = 2; taken.contains(ascii_lowercase(candidate)); ++counter) {
        candidate = name + std::to_string(counter);
    }
    return candidate;
}

}  // namespace tovel
