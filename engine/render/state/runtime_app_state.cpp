#include "engine/render/state/runtime_app_state.hpp"

namespace tovel::runtime {

std::array<TextureBinding, 6> default_texture_bindings() {
    std::array<TextureBinding, 6> bindings{};
    bindings[0].channel = 4;
    bindings[1].channel = 4;
    bindings[4].channel = 4;
    return bindings;
}

std::atomic<bool> comment_mode_requested{false};

RuntimeAppState& renderer_state() {
    // Built on first use and kept to process exit, so host calls made before
    // start-up (and from static initialisers) read the defaults.
    static RuntimeAppState state;
    return state;
}

} // namespace tovel::runtime
