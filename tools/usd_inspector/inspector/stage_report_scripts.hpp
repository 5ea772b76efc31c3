#pragma once

// The entities whose Script components run each script, kept beside a
// report's source scene between reports: a script saved on disk reads
// again the subtrees of those entities alone, found without decoding every
// entity's components.

#include "pipeline/scene/source_scene.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tovel {

class StageReportScripts {
public:
    // Those of every entity of `scene`, and no other.
    void assign(const SourceScene& scene);
    // Those of `entity` as it is now; its path must not be held (forget it
    // first where it stood).
    void add(const SourceEntity& entity);
    void forget(const std::string& entity_path);

    // The paths of the entities running `module`.
    [[nodiscard]] const std::set<std::string>& users(const std::string& module) const;

private:
    std::map<std::string, std::set<std::string>> by_module_;
    // The modules each entity runs, to forget it by.
    std::map<std::string, std::vector<std::string>> by_entity_;
};

}  // namespace tovel
