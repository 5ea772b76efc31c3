#pragma once

// The Script component's speed on the samples' spinner as the applied stage
// shows it ("" when the stage has none).

#include <string>

#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

inline std::string spinnerSpeed(const EditorModel& model) {
    for (const UsdPrimDetail& prim : model.stage().prims) {
        if (prim.path != "/World/Spinner") continue;
        for (const UsdComponent& component : prim.components) {
            if (component.type != "Script") continue;
            for (const ComponentProperty& property : component.properties) {
                if (property.name == "speed") return property.value;
            }
        }
    }
    return {};
}

}  // namespace tovel::editor
