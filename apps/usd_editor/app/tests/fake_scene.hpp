/*
 * Keeps prim paths in a set, from which a complete stage is rebuilt for every publication. The
 * installed hooks edit that set and then publish, so a caller sees its edit in the model's client
 * document as soon as the hook returns. The hooks hold this object's address, so it must outlive
 * them and stay in place. A separate helper reduces logged run lines to their first words for
 * comparison.
 */
#pragma once

// A stand-in for the edit path in the structural run's tests: prims under
// /World as paths, each change published at once as a new client document.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "apps/usd_editor/app/window/content_view_hooks.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

class FakeScene {
public:
    explicit FakeScene(EditorModel& model) : model_(model) {}
    std::set<std::string> paths{"/World", "/World/Ground", "/World/Sun"};
    // When false, the duplicate hook changes and publishes nothing, so a test can play out a
    // duplicate that never appears.
    bool duplicates = true;

    // Fills the flat prim list from every path, and the tree from "/World" down.
    void publish() {
        StageInspection stage;
        for (const std::string& path : paths) {
            UsdPrimDetail detail;
            detail.path = path;
            stage.prims.push_back(detail);
        }
        stage.rootPrims.push_back(node("/World"));
        auto snapshot = std::make_shared<EditorClientDocumentSnapshot>(makeSnapshot(stage, {}));
        model_.clientDocument().publish(snapshot, true, false);
    }
    void install(AutorunHooks& hooks) {
        hooks.uniquePrimName = [this](const std::string& base, const std::string& parent) {
            std::string name = base;
            // With "/World/Cube" and "/World/Cube_1" taken, base "Cube" tries "Cube", then
            // "Cube_1", and returns "Cube_2".
            for (int n = 1; paths.contains(parent + "/" + name); ++n) name = base + "_" + std::to_string(n);
            return name;
        };
        hooks.addCube = [this](const std::string& parent, const std::string& name) {
            paths.insert(parent + "/" + name);
            publish();
        };
        hooks.duplicatePrim = [this](const std::string& path) {
            if (!duplicates) return;
            paths.insert(path + "_1");
            publish();
        };
        hooks.reparentPrims = [this](const std::vector<std::string>& sources, const std::string& target) {
            for (const std::string& source : sources) {
                paths.erase(source);
                // Keeps the last path part with its slash: "/World/Cube" moved to "/World/Group"
                // becomes "/World/Group/Cube". The whole batch is published once, after the loop.
                paths.insert(target + source.substr(source.rfind('/')));
            }
            publish();
        };
        hooks.deletePrim = [this](const std::string& path) {
            // The added slash limits the match to descendants, so deleting "/World/Cube" leaves
            // "/World/Cube_1" alone.
            std::erase_if(paths, [&path](const std::string& p) { return p == path || p.starts_with(path + "/"); });
            publish();
        };
    }

private:
    UsdPrimNode node(const std::string& path) const {
        UsdPrimNode result;
        result.path = path;
        for (const std::string& candidate : paths) {
            const std::size_t slash = candidate.rfind('/');
            // Accepts direct children only, by comparing everything before the last slash; deeper
            // prims are added by the recursion.
            if (candidate != path && slash != std::string::npos && candidate.substr(0, slash) == path) {
                result.children.push_back(node(candidate));
            }
        }
        return result;
    }
    EditorModel& model_;
};

// The first word of each structural run line.
inline std::vector<std::string> labels(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    for (const std::string& line : lines) {
        // Each line must be at least as long as the prefix, which is cut by length without being
        // compared; substr throws on a shorter one.
        const std::string message = line.substr(std::string("Vorn structural autorun: ").size());
        // Without a space, find gives npos and the whole message is kept.
        result.push_back(message.substr(0, message.find(' ')));
    }
    return result;
}

}  // namespace tovel::editor
