#include "pipeline/stage_store/child_names.hpp"

#include <cctype>
#include <cstdint>
#include <set>

namespace tovel {

std::string lower_case_name(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string unique_active_child_name(const usd::UsdPrim& parent, const std::string& name, const usd::SdfPath& ignore,
                                     const std::set<std::string>& also_taken) {
    std::set<std::string> taken = also_taken;
    for (const usd::UsdPrim& child : parent.GetChildren()) {
        if (!child.IsActive() || (!ignore.IsEmpty() && child.GetPath() == ignore)) continue;
        taken.insert(lower_case_name(child.GetName().GetString()));
    }
    std::string candidate = name;
    for (std::uint64_t counter = 2; taken.contains(lower_case_name(candidate)); ++counter) {
        candidate = name + std::to_string(counter);
    }
    return candidate;
}

}  // namespace tovel
