/*
 * Translates a viewport's open message into a renderer configuration and wires the renderer's
 * callbacks back to the host. Asset fetchers are all built from the one address provider.
 * Selection, review marker and transform callbacks each build a fresh message and pass it to a
 * shared sink, which drops it once the host has detached.
 */
#include "apps/viewport/server/viewport_renderer_config.hpp"

#include "apps/player/host_binding/renderer_host_binding.hpp"

#include <string>
#include <vector>

namespace tovel::viewport {

namespace pb = tovel::protocol::v1;

// `sink` must not be null, as the callbacks dereference it without a check.
tovel::runtime::VarevRendererConfig viewport_renderer_config(const pb::ViewportOpen& open,
                                                            std::shared_ptr<DetachableMessageSink> sink,
                                                            const tovel::runtime::NativeAddressProvider& address) {
    namespace rt = tovel::runtime;
    tovel::runtime::VarevRendererConfig config;
    // The open's texts replace the defaults even when empty.
    config.authoring_address = open.authoring_address();
    config.project_id = open.project_id();
    config.scene_uri = open.scene_uri();
    config.workspace = open.workspace();
    config.client_id = open.client_id();
    config.auth_token = open.auth_token();
    // One flag of the open drives this setting and the next two, so they are on or off together.
    config.tool_mode = open.tool_mode();
    config.free_camera = open.tool_mode();
    config.host_submits_transform_commits = open.tool_mode();
    config.simulation_playing = open.simulation_playing();
    config.apply_authoring_previews = true;
    config.touch_input = false;
    // Completions of the fetches below land in this renderer.
    rt::bind_native_asset_renderer();
    config.fetch_cooked_mesh = rt::make_native_cooked_mesh_asset_fetcher(address);
    config.fetch_cooked_collision = rt::make_native_cooked_collision_asset_fetcher(address);
    config.fetch_sound_artifact = rt::make_native_sound_artifact_fetcher(address);
    config.fetch_content_range = rt::make_native_content_range_fetcher(address);
    config.fetch_cooked_texture = rt::make_native_cooked_texture_asset_fetcher(address);
    config.fetch_cooked_font = rt::make_native_cooked_font_asset_fetcher(address);
    // The lambda owns a share of the sink, and each callback below captures a copy of the lambda.
    // The sink therefore lives as long as any of those callbacks, whatever the host does with its
    // own pointer.
    const auto send = [sink = std::move(sink)](const pb::ViewportMessage& message) { sink->send(message); };
    config.on_selection_changed = [send](const std::vector<std::string>& paths) {
        pb::ViewportMessage message;
        // Touching the field first marks it as present. A cleared selection, with no paths to add,
        // then still goes out as an empty selection instead of a message without content.
        message.mutable_selection();
        for (const std::string& path : paths) {
            if (!path.empty()) message.mutable_selection()->add_entity_paths(path);
        }
        send(message);
    };
    config.on_review_comment_markers = [send](const std::string& markers) {
        pb::ViewportMessage message;
        message.mutable_review_comment_markers()->set_markers(markers);
        send(message);
    };
    config.on_transform_commit = [send](const std::string& path, const std::string& property, float x, float y,
                                        float z, const std::string& preview_session_id, bool final_commit,
                                        bool duplicate_requested) {
        pb::ViewportMessage message;
        auto* commit = message.mutable_transform_commit();
        commit->set_entity_path(path);
        commit->set_property_name(property);
        // The order x, y, z is the only thing that tells the axes apart: (1, 2.5, 0) is sent as
        // the values 1, 2.5, 0.
        for (float value : {x, y, z}) commit->add_values(static_cast<double>(value));
        commit->set_preview_session_id(preview_session_id);
        commit->set_final(final_commit);
        commit->set_duplicate_requested(duplicate_requested);
        send(message);
    };
    return config;
}

} // namespace tovel::viewport
