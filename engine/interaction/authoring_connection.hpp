#pragma once

// The authoring connection: the runtime stream thread, which follows the
// project server's snapshots, live edits and previews and reconnects when a
// stream ends, and in tool mode the tool stream thread, which keeps the set
// of instanced prim paths current. The host re-targets, scopes and signs the
// connection through the varev_renderer_* entries here.
//
// Every stream thread carries a generation and a stop flag; a newer start
// bumps the generation and sets the old flag, and every handler tests both
// before and after taking the state mutex, so nothing an old thread receives
// is applied. Retired threads are kept and joined: by a later start once
// they have finished, and all of them by stop_authoring_streams.

#include <array>
#include <cstdint>
#include <string>

namespace tovel::runtime {

// Host entries; each takes the state mutex itself.
void varev_renderer_connect_to_authoring(const std::string& address, const std::string& scene,
                                         const std::string& workspace, const std::string& project_id);
void varev_renderer_set_runtime_scope(const std::string& project_id, const std::string& scene,
                                      const std::string& workspace);
// `issued_for` names the server the token belongs to; the native fetchers
// then send it only to that server's origin. Empty: no particular server.
void varev_renderer_set_auth_token(const std::string& token, const std::string& issued_for = {});
void varev_renderer_set_connection_status(const std::string& text);
// A value that is not finite or not above 0 is stored as 0.
void varev_renderer_set_ui_safe_area(float left, float top, float right, float bottom);

// Called by start-up and by the connect entry; the state mutex must not be held.
void start_runtime_stream(std::string address, std::string scene, std::string workspace);
void start_tool_stream_if_needed(bool restart);

// Hands the start-up token and request scope to the transport and the native
// asset fetchers. Called by start-up before the state is filled.
void publish_startup_token_and_scope(const std::string& token, const std::string& project_id,
                                     const std::string& scene, const std::string& workspace,
                                     const std::string& client_id);

// Ends both streams, joins every stream thread, retired ones included (one
// running on the calling thread is detached), then shuts the transport's
// client down. Called by shutdown.
void stop_authoring_streams();

// Counters and flags of the two streams, for the frame and for tests.
[[nodiscard]] std::uint64_t runtime_stream_generation();
[[nodiscard]] bool runtime_stream_active();
[[nodiscard]] bool tool_stream_active();

}  // namespace tovel::runtime
