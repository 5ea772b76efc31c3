#pragma once

/* The flat bridge over the client core's switch coordinator, for callers that
 * hold it through a handle: every function is noexcept, a null handle or
 * target is answered with null, 0 or "", and a failure inside (an allocation)
 * gives null, 0 or false instead of an exception. Strings are UTF-8 and
 * NUL-terminated; a null string counts as empty. Not thread-safe: one handle
 * is used from one thread at a time. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define VORN_NOEXCEPT noexcept
#else
#define VORN_NOEXCEPT
#endif

typedef struct vorn_client_switch vorn_client_switch;
typedef struct vorn_client_target vorn_client_target;

vorn_client_switch* vorn_client_switch_create(void) VORN_NOEXCEPT;
void vorn_client_switch_destroy(vorn_client_switch* handle) VORN_NOEXCEPT;

/* A copy of the visible target, released with vorn_client_target_destroy. */
vorn_client_target* vorn_client_switch_visible_target_copy(const vorn_client_switch* handle) VORN_NOEXCEPT;

const char* vorn_client_target_server_url(const vorn_client_target* target) VORN_NOEXCEPT;
const char* vorn_client_target_project_id(const vorn_client_target* target) VORN_NOEXCEPT;
const char* vorn_client_target_project_root(const vorn_client_target* target) VORN_NOEXCEPT;
const char* vorn_client_target_scene_uri(const vorn_client_target* target) VORN_NOEXCEPT;
const char* vorn_client_target_workspace(const vorn_client_target* target) VORN_NOEXCEPT;
const char* vorn_client_target_active_layer(const vorn_client_target* target) VORN_NOEXCEPT;
void vorn_client_target_destroy(vorn_client_target* target) VORN_NOEXCEPT;

/* The link as a target, or null when it is not a link of the client's
 * schemes; a null or empty default server is the built-in one. */
vorn_client_target* vorn_client_target_parse(const char* link, const char* default_server) VORN_NOEXCEPT;

uint64_t vorn_client_switch_reset_active(vorn_client_switch* handle, const char* server, const char* project,
                                         const char* project_root, const char* scene, const char* workspace,
                                         const char* active_layer) VORN_NOEXCEPT;
uint64_t vorn_client_switch_begin_target(vorn_client_switch* handle, const char* server, const char* project,
                                         const char* project_root, const char* scene, const char* workspace,
                                         const char* active_layer, int preserve) VORN_NOEXCEPT;
int vorn_client_switch_accept_target(vorn_client_switch* handle, uint64_t generation, const char* server,
                                     const char* project, const char* project_root, const char* scene,
                                     const char* workspace, const char* active_layer) VORN_NOEXCEPT;
/* True only for the pending switch's own generation (never for 0). */
int vorn_client_switch_target_is_current(const vorn_client_switch* handle, uint64_t generation) VORN_NOEXCEPT;
int vorn_client_switch_fail_target(vorn_client_switch* handle, uint64_t generation) VORN_NOEXCEPT;
int vorn_client_switch_preserves_presented_content(const vorn_client_switch* handle,
                                                   uint64_t generation) VORN_NOEXCEPT;
int vorn_client_target_has_render_scope_fields(const char* server, const char* project, const char* project_root,
                                               const char* scene, const char* workspace,
                                               const char* active_layer) VORN_NOEXCEPT;

#ifdef __cplusplus
}
#endif
