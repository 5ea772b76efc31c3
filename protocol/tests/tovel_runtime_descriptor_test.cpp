// Checks the compiled schema against the contract table below: every message
// in file order with every field's number, name, label and type in declaration
// order, every enum with its values, the oneofs, the reserved field and the one
// field option. A peer built from the contract must be able to talk to us, so
// any drift here (a renumbered field, a moved message, a lost `optional`) is a
// wire break, not a refactoring.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "protocol/tovel_runtime.pb.h"

namespace {

namespace pb = google::protobuf;

// The table names are relative to this package. qualified() puts it in front to compare with full
// names, and declared_type() strips it again.
constexpr const char* kPackage = "tovel.protocol.v1";

// One field per line: "<number> <name> [repeated|optional] <type> [oneof <name>]".
// <type> is a scalar keyword or a message/enum name relative to the package.
struct MessageRow {
    // Doubles as the trace label, so a failed check prints the message it belongs to.
    const char* name;
    // Position matters as well as content: entry f is compared with field f in declaration order,
    // which need not be number order. An empty list, as for ViewportClose, demands a message with
    // no fields.
    std::vector<const char*> fields;
};

// Row m is compared with message m of the compiled file, so a new message has to be entered at the
// place where the schema declares it. The FileFrame test holds the total separately and has to
// change with it.
const std::vector<MessageRow>& contract_messages() {
    // Built on the first call and then shared, so callers can keep the returned reference. In
    // DerivedArtifactDescriptor the numbers run 17, 22, 23, 25, 18 because the oneof's members are
    // declared together; sorting those rows by number would make the field test fail.
    static const std::vector<MessageRow> rows = {
        {"StableEntityId", {"1 value uint64"}},
        {"ComponentRecord", {"1 type_id uint64", "2 payload bytes"}},
        {"StableAssetId", {"1 value uint64"}},
        {"DerivedArtifactDependency",
         {"1 logical_asset_id string", "2 artifact_id string", "3 content_key string"}},
        {"TextureArtifactMetadata",
         {"1 width uint32", "2 height uint32", "3 mip_count uint32", "4 pixel_format string",
          "5 color_space string", "6 semantic string", "7 alpha_mode string", "8 block_width uint32",
          "9 block_height uint32", "10 bytes_per_block uint32", "11 hdr bool", "12 maximum_dimension uint32",
          "13 supercompression_scheme uint32", "14 range_addressable bool",
          "15 levels repeated TextureArtifactLevelMetadata", "16 average_rgba repeated float"}},
        {"TextureArtifactLevelMetadata",
         {"1 level uint32", "2 width uint32", "3 height uint32", "4 byte_offset uint64", "5 byte_size uint64",
          "6 decoded_size uint64"}},
        {"AudioArtifactMetadata",
         {"1 encoding string",
          "2 sample_rate uint32",
          "3 channels uint32",
          "4 frame_count uint64",
          "5 packet_duration_frames uint32",
          "6 nominal_bitrate uint32",
          "7 pre_skip_frames uint32",
          "8 end_trim_frames uint32",
          "9 seek_preroll_frames uint32",
          "10 ogg_page_count uint32",
          "11 vbr bool",
          "12 has_loop bool",
          "13 loop_start_frame uint64",
          "14 loop_end_frame uint64",
          "15 codec string",
          "16 container string",
          "17 channel_mapping string",
          "18 duration_microseconds uint64",
          "19 target_bitrate uint32",
          "20 measured_bitrate uint32",
          "21 final_granule_position uint64",
          "22 output_gain_q8 sint32",
          "23 seek_index repeated AudioArtifactSeekPoint",
          "24 encoded_download_size uint64",
          "25 decoded_working_set_size uint64",
          "26 encoder_name string",
          "27 encoder_version string"}},
        {"AudioArtifactSeekPoint", {"1 byte_offset uint64", "2 granule_position uint64"}},
        {"GpuMeshArtifactChunkMetadata",
         {"1 kind uint32", "2 lod uint32", "3 byte_offset uint64", "4 byte_size uint64",
          "5 decoded_size uint64", "6 alignment uint32"}},
        {"GpuMeshArtifactMetadata",
         {"1 encoding string", "2 artifact_version uint32", "3 vertex_layout_version uint32",
          "4 index_format uint32", "5 vertex_stride uint32", "6 skin_stride uint32", "7 vertex_count uint32",
          "8 index_count uint32", "9 joint_count uint32", "10 animation_frame_count uint32",
          "11 lod_count uint32", "12 bounds_center repeated float", "13 bounds_dimensions repeated float",
          "14 animation_duration_seconds float", "15 chunks repeated GpuMeshArtifactChunkMetadata"}},
        {"PhysicsMeshArtifactMetadata",
         {"1 encoding string", "2 artifact_version uint32", "3 backend_version string",
          "4 vertex_count uint32", "5 triangle_count uint32", "6 bounds_center repeated float",
          "7 bounds_dimensions repeated float", "8 per_triangle_user_data bool"}},
        {"DerivedArtifactDescriptor",
         {"1 logical_asset_id string",
          "2 asset_kind AssetKind",
          "3 artifact_id string",
          "4 representation string",
          "5 recipe_key string",
          "6 producer string",
          "7 producer_version string",
          "8 runtime_requirements repeated string",
          "9 quality_profile string",
          "10 content_hash string",
          "11 content_key string",
          "12 content_url string",
          "13 download_size uint64",
          "14 runtime_resident_size uint64",
          "15 state DerivedArtifactState",
          "16 dependencies repeated DerivedArtifactDependency",
          "17 texture TextureArtifactMetadata oneof metadata",
          "22 audio AudioArtifactMetadata oneof metadata",
          "23 gpu_mesh GpuMeshArtifactMetadata oneof metadata",
          "25 physics_mesh PhysicsMeshArtifactMetadata oneof metadata",
          "18 diagnostic string",
          "19 attempt_count uint32",
          "20 created_unix_ms uint64",
          "21 updated_unix_ms uint64",
          "24 production_key string",
          "26 source_generation uint64",
          "27 usage_semantic string"}},
        {"TextureRuntimeCapabilities",
         {"1 rgba8 bool", "2 bc7 bool", "3 bc5 bool", "4 bc4 bool", "5 etc2 bool", "6 eac bool",
          "7 astc_4x4 bool", "8 astc_6x6 bool", "9 basis_uastc_transcode bool", "10 max_dimension_2d uint32",
          "11 max_mip_count uint32"}},
        {"MeshRuntimeCapabilities",
         {"1 uint32_indices bool", "2 half_float_vertices bool", "3 mesh_shaders bool",
          "4 max_vertex_attributes uint32", "5 normalized_vertex_formats bool",
          "6 max_vertex_stride uint32"}},
        {"ShaderRuntimeCapabilities",
         {"1 formats repeated string", "2 feature_levels repeated string", "3 features repeated string"}},
        {"AudioRuntimeCapabilities",
         {"1 codecs repeated string", "2 max_channels uint32", "3 max_sample_rate uint32",
          "4 preferred_sample_rate uint32"}},
        {"RuntimeResourceLimits",
         {"1 texture_resident_bytes uint64", "2 mesh_resident_bytes uint64", "3 total_resident_bytes uint64",
          "4 max_single_artifact_bytes uint64"}},
        {"RuntimeCapabilities",
         {"1 graphics_api string", "2 texture TextureRuntimeCapabilities", "3 mesh MeshRuntimeCapabilities",
          "4 shader ShaderRuntimeCapabilities", "5 audio AudioRuntimeCapabilities",
          "6 cpu_architecture string", "7 limits RuntimeResourceLimits", "8 session_id string"}},
        {"CookedAssetBlob",
         {"1 asset_id StableAssetId", "2 kind AssetKind", "3 name string", "4 source_uri string",
          "5 content_hash uint64", "6 uncompressed_size uint64", "7 compressed_payload bytes",
          "8 compressed_size uint64", "9 content_key string", "10 content_url string",
          "11 mesh_bounds_center repeated float", "12 mesh_bounds_dimensions repeated float",
          "13 representations repeated DerivedArtifactDescriptor", "14 dependencies repeated StableAssetId",
          "15 dependency_generation_complete bool", "16 dependency_generation uint64",
          "17 source_recipe_hash uint64"}},
        {"CookedEntity",
         {"1 entity_id StableEntityId", "2 parent_id optional StableEntityId",
          "3 components repeated ComponentRecord", "4 entity_path string"}},
        {"WorldSettings",
         {"1 background_color repeated float", "2 ambient_color repeated float",
          "3 ambient_occlusion_enabled bool", "4 shadows_enabled optional bool",
          "5 ambient_occlusion_strength optional float"}},
        {"ComponentReplacement", {"1 entity_id StableEntityId", "2 component ComponentRecord"}},
        {"ComponentDeletion", {"1 entity_id StableEntityId", "2 type_id uint64"}},
        {"LoadSceneRequest",
         {"1 scene_uri string", "2 requested_revision uint64", "3 workspace string", "4 runtime_id string",
          "5 runtime_instance_id string", "6 capabilities RuntimeCapabilities", "7 updates_only bool"}},
        {"OpenSceneRequest",
         {"1 scene_uri string", "2 source_client_id string", "3 workspace string", "4 bind_only bool",
          "5 reload_from_disk bool"}},
        {"RefreshAssetDependenciesRequest",
         {"1 scene_uri string", "2 source_client_id string", "3 workspace string",
          "4 root_asset_id StableAssetId", "5 committed_source_identity string"}},
        {"PersistWorkspaceFilesRequest",
         {"1 scene_uri string", "2 source_client_id string", "3 workspace string",
          "4 project_relative_paths repeated string", "5 author string", "6 summary string"}},
        {"CommittedProjectFile", {"1 project_relative_path string", "2 content_identity string"}},
        {"PersistWorkspaceFilesResponse",
         {"1 accepted bool", "2 message string", "3 skerry_revision string",
          "4 files repeated CommittedProjectFile"}},
        {"UndoRequest",
         {"1 author string", "2 base_revision uint64", "3 kind UndoRequest.Kind", "4 workspace string",
          "5 scene_uri string", "6 source_client_id string", "7 edit_layer_identifier string"}},
        {"CookedSceneSnapshot",
         {"1 revision uint64", "2 entities repeated CookedEntity", "3 assets repeated CookedAssetBlob",
          "4 world_settings WorldSettings"}},
        {"LiveEditPatch",
         {"1 base_revision uint64", "2 revision uint64", "3 replace_entities repeated CookedEntity",
          "4 delete_entities repeated StableEntityId", "5 replace_components repeated ComponentReplacement",
          "6 delete_components repeated ComponentDeletion", "7 replace_assets repeated CookedAssetBlob",
          "8 delete_assets repeated StableAssetId", "9 world_settings WorldSettings",
          "10 preserve_simulation_state bool"}},
        {"AuthoringPreviewPatch",
         {"1 session_id string", "2 source_client_id string", "3 base_revision uint64", "4 sequence uint64",
          "5 phase AuthoringPreviewPatch.Phase", "6 replace_components repeated ComponentReplacement",
          "7 entity_paths repeated string", "8 scene_uri string", "9 workspace string"}},
        {"ComponentOperation",
         {"1 kind ComponentOperation.Kind", "2 entity_path string", "3 component_type string",
          "4 property_name string", "5 number_values repeated double", "6 string_value string",
          "7 bool_value bool"}},
        {"UsdOperationDiff",
         {"1 author string", "2 base_revision uint64", "3 operation_trace repeated string",
          "4 component_operations repeated ComponentOperation", "5 asset_operations repeated AssetOperation",
          "6 prim_operations repeated PrimOperation",
          "7 usd_property_operations repeated UsdPropertyOperation",
          "8 layer_operations repeated LayerOperation", "9 workspace string", "10 scene_uri string",
          "11 source_client_id string", "12 edit_layer_identifier string"}},
        {"LayerOperation",
         {"1 kind LayerOperation.Kind", "2 identifier string", "3 name string", "4 direction string",
          "5 muted bool", "6 contents string", "7 move_root_content_to_base_layer bool"}},
        {"UsdPropertyOperation",
         {"1 kind UsdPropertyOperation.Kind", "2 prim_path string", "3 property_name string",
          "4 number_values repeated double", "5 string_value string", "6 bool_value bool"}},
        {"AssetOperation",
         {"1 kind AssetOperation.Kind", "2 name string", "3 asset_kind string", "4 source_uri string",
          "5 store_uri string"}},
        {"PrimOperation",
         {"1 kind PrimOperation.Kind", "2 parent_path string", "3 prim_name string",
          "4 primitive_kind string", "5 reference_uri string", "6 payload_uri string", "7 asset_name string",
          "8 source_path string", "9 initial_translation repeated double", "10 reference_prim_path string",
          "11 instanceable bool", "12 initial_rotation repeated double", "13 initial_scale repeated double"}},
        {"RuntimeEvent",
         {"1 runtime_id string", "2 revision uint64", "3 severity RuntimeSeverity", "4 message string"}},
        {"RuntimeCommand",
         {"1 load_snapshot CookedSceneSnapshot oneof command", "2 live_edit LiveEditPatch oneof command",
          "3 authoring_preview AuthoringPreviewPatch oneof command",
          "4 runtime_control RuntimeControlRequest oneof command"}},
        {"RuntimeControlRequest",
         {"1 request_id string",
          "2 runtime_id string",
          "3 runtime_instance_id string",
          "4 project_id string",
          "5 scene_uri string",
          "6 workspace string",
          "7 kind RuntimeControlKind",
          "8 entity_ids repeated StableEntityId",
          "9 path_prefix string",
          "10 require_components repeated string",
          "11 include_disabled bool",
          "12 max_entities uint32",
          "13 step_count uint32",
          "14 fixed_delta_seconds double",
          "15 capsule bytes",
          "16 tick uint64",
          "17 observation_mode uint32",
          "18 settle_frames uint32",
          "19 wait_for_assets bool",
          "20 asset_timeout_ms uint32",
          "21 minimum_revision uint64",
          "22 profile_max_events uint32",
          "23 profile_categories repeated string",
          "24 profile_label string"}},
        {"RuntimeControlResponse",
         {"1 request_id string", "2 runtime_id string", "3 runtime_instance_id string", "4 accepted bool",
          "5 message string", "6 revision uint64", "7 tick uint64", "8 json string", "9 capsule bytes",
          "10 scene_uri string", "11 workspace string"}},
        {"RuntimeDescriptor",
         {"1 runtime_id string", "2 runtime_instance_id string", "3 scene_uri string", "4 workspace string"}},
        {"ListRuntimesRequest", {"1 scene_uri string", "2 workspace string"}},
        {"ListRuntimesResponse", {"1 runtimes repeated RuntimeDescriptor"}},
        {"ToolSelection",
         {"1 entity_path string", "2 entity_id StableEntityId", "3 revision uint64",
          "4 source_client_id string", "5 entity_paths repeated string", "6 display_name string",
          "7 color string", "8 scene_uri string", "9 workspace string", "10 active_layer string"}},
        {"ToolStageChanged",
         {"1 revision uint64", "2 entity_paths repeated string", "3 source_client_id string",
          "4 prim_operations repeated PrimOperation"}},
        {"ToolProjectChanged",
         {"1 revision uint64", "2 source_client_id string", "3 domains repeated string"}},
        {"ToolCommand",
         {"1 selection ToolSelection oneof command", "2 stage_changed ToolStageChanged oneof command",
          "3 project_changed ToolProjectChanged oneof command"}},
        {"ToolEvent",
         {"1 client_id string", "2 selection ToolSelection", "3 scene_uri string", "4 workspace string",
          "5 project_changed ToolProjectChanged"}},
        {"CreatedPrimIdentity", {"1 entity_path string", "2 entity_id uint64"}},
        {"RuntimeAck",
         {"1 accepted bool", "2 message string", "3 revision uint64",
          "4 created_prims repeated CreatedPrimIdentity"}},
        {"ViewportOpen",
         {"1 scene_uri string", "2 authoring_address string", "3 client_id string", "4 width_px uint32",
          "5 height_px uint32", "6 scale_factor double", "7 tool_mode bool", "8 simulation_playing bool",
          "9 display_name string", "10 color string", "11 workspace string", "12 auth_token string",
          "13 project_id string", "14 frame_acknowledgements bool", "15 force_reload bool"}},
        {"ViewportAuth", {"1 token string"}},
        {"ViewportResize", {"1 width_px uint32", "2 height_px uint32", "3 scale_factor double"}},
        {"ViewportPointerEvent",
         {"1 kind ViewportPointerEvent.Kind", "2 x_px double", "3 y_px double", "4 button uint32",
          "5 modifiers uint32"}},
        {"ViewportKeyEvent",
         {"1 kind ViewportKeyEvent.Kind", "2 key_code uint32", "3 characters string", "4 modifiers uint32"}},
        {"ViewportClose", {}},
        {"ViewportSimulation", {"1 playing bool", "2 reset bool", "3 command_serial uint64"}},
        {"ViewportCamera", {"1 mode ViewportCamera.Mode"}},
        {"ViewportCameraGesture",
         {"1 kind ViewportCameraGesture.Kind", "2 delta_x_px double", "3 delta_y_px double"}},
        {"ViewportTool", {"1 mode ViewportTool.Mode", "2 space ViewportTool.Space"}},
        {"ViewportFrameRequest", {"1 target ViewportFrameRequest.Target"}},
        {"ViewportFrameAcknowledgement", {"1 frame_index uint64", "2 surface_id uint32"}},
        {"ViewportPropertyPreview",
         {"1 entity_path string", "2 component_type string", "3 property_name string", "4 value string",
          "5 clear bool"}},
        {"ViewportDropTargetRequest",
         {"1 x_px double", "2 y_px double", "3 clear bool", "4 bounds_center repeated double",
          "5 bounds_dimensions repeated double", "6 request_id string", "7 asset_id uint64",
          "8 content_hash uint64", "9 content_url string", "10 commit bool", "11 target_only bool"}},
        {"ViewportDropTarget",
         {"1 entity_path string", "2 parent_path string", "3 translation repeated double",
          "4 surface_position repeated double", "5 surface_normal repeated double", "6 valid bool",
          "7 request_id string"}},
        {"ViewportTransformCommit",
         {"1 entity_path string", "2 property_name string", "3 values repeated double",
          "4 preview_session_id string", "5 final bool", "6 duplicate_requested bool"}},
        {"ViewportInstancedPrims", {"1 entity_paths repeated string"}},
        {"ViewportSelection", {"1 entity_paths repeated string"}},
        {"ViewportRemoteSelection",
         {"1 entity_paths repeated string", "2 color string", "3 colors repeated string"}},
        {"ViewportReviewCommentAnchor", {"1 entity_path string", "2 count int32", "3 active bool"}},
        {"ViewportReviewCommentAnchors", {"1 anchors repeated ViewportReviewCommentAnchor"}},
        {"ViewportReviewCommentMarkers", {"1 markers string"}},
        {"ViewportFrame",
         {"1 frame_index uint64", "2 surface_id uint32", "3 width_px uint32", "4 height_px uint32",
          "5 scale_factor double", "6 pixel_format string", "7 simulation_command_serial uint64"}},
        {"ViewportStatus", {"1 severity RuntimeSeverity", "2 message string"}},
        {"ViewportSnapSettings",
         {"1 enabled bool", "2 mode uint32", "3 align_to_surface_normal bool", "4 translate_increment float",
          "5 rotate_degrees float", "6 scale_increment float", "7 bounds_placement bool"}},
        {"ViewportDebugOptions",
         {"1 show_rigid_body_shapes optional bool", "2 show_viewport_grid optional bool"}},
        {"ViewportFreeCameraQuery", {}},
        {"ViewportFreeCameraState",
         {"1 target_x double", "2 target_y double", "3 target_z double", "4 yaw double", "5 pitch double",
          "6 distance double"}},
        {"ViewportEvent",
         {"1 open ViewportOpen oneof event",
          "2 resize ViewportResize oneof event",
          "3 pointer ViewportPointerEvent oneof event",
          "4 key ViewportKeyEvent oneof event",
          "5 close ViewportClose oneof event",
          "6 simulation ViewportSimulation oneof event",
          "7 camera ViewportCamera oneof event",
          "8 tool ViewportTool oneof event",
          "9 gesture ViewportCameraGesture oneof event",
          "10 frame_request ViewportFrameRequest oneof event",
          "11 property_preview ViewportPropertyPreview oneof event",
          "12 drop_target_request ViewportDropTargetRequest oneof event",
          "13 selection ViewportSelection oneof event",
          "14 remote_selection ViewportRemoteSelection oneof event",
          "15 debug_options ViewportDebugOptions oneof event",
          "22 snap_settings ViewportSnapSettings oneof event",
          "16 auth ViewportAuth oneof event",
          "17 review_comment_anchors ViewportReviewCommentAnchors oneof event",
          "18 frame_acknowledgement ViewportFrameAcknowledgement oneof event",
          "19 free_camera_query ViewportFreeCameraQuery oneof event",
          "20 set_free_camera ViewportFreeCameraState oneof event",
          "21 instanced_prims ViewportInstancedPrims oneof event"}},
        {"ViewportMessage",
         {"1 frame ViewportFrame oneof message", "2 resize_ack ViewportResize oneof message",
          "3 status ViewportStatus oneof message", "4 drop_target ViewportDropTarget oneof message",
          "5 transform_commit ViewportTransformCommit oneof message",
          "6 selection ViewportSelection oneof message",
          "7 review_comment_markers ViewportReviewCommentMarkers oneof message",
          "8 free_camera_state ViewportFreeCameraState oneof message"}},
    };
    return rows;
}

// Holds no numbers of its own: the place in the list is the expected number, so a name inserted in
// the middle shifts the expected number of each one after it.
struct EnumRow {
    const char* name;                 // relative to the package; nested enums as "Message.Enum"
    std::vector<const char*> values;  // numbered 0, 1, 2, ... in this order
};

// Compared by index with the file's top-level enums. Protobuf puts the value names of such enums
// in the package's scope, so the prefixes are needed: two enums here could not both declare a
// plain UNKNOWN.
const std::vector<EnumRow>& contract_top_level_enums() {
    // Counting from zero gives the wire number: RUNTIME_CONTROL_STEP is the eighth name in its
    // row, so it has to be 7.
    static const std::vector<EnumRow> rows = {
        {"AssetKind",
         {"ASSET_KIND_UNKNOWN", "ASSET_KIND_TEXTURE", "ASSET_KIND_MESH", "ASSET_KIND_SOUND",
          "ASSET_KIND_ANIMATION", "ASSET_KIND_SCRIPT", "ASSET_KIND_MATERIAL", "ASSET_KIND_FONT"}},
        {"DerivedArtifactState",
         {"DERIVED_ARTIFACT_STATE_UNKNOWN", "DERIVED_ARTIFACT_STATE_READY", "DERIVED_ARTIFACT_STATE_COOKING",
          "DERIVED_ARTIFACT_STATE_FAILED"}},
        {"RuntimeSeverity", {"RUNTIME_SEVERITY_INFO", "RUNTIME_SEVERITY_WARNING", "RUNTIME_SEVERITY_ERROR"}},
        {"RuntimeControlKind",
         {"RUNTIME_CONTROL_UNSPECIFIED", "RUNTIME_CONTROL_SCHEMA", "RUNTIME_CONTROL_QUERY",
          "RUNTIME_CONTROL_CAPTURE", "RUNTIME_CONTROL_RESTORE", "RUNTIME_CONTROL_PAUSE",
          "RUNTIME_CONTROL_RESUME", "RUNTIME_CONTROL_STEP", "RUNTIME_CONTROL_SET_OBSERVATION_MODE",
          "RUNTIME_CONTROL_STATE_AT_TICK", "RUNTIME_CONTROL_CAPTURE_FRAME",
          "RUNTIME_CONTROL_PROFILE_CAPABILITIES", "RUNTIME_CONTROL_PROFILE_START",
          "RUNTIME_CONTROL_PROFILE_STOP", "RUNTIME_CONTROL_PROFILE_MARK"}},
    };
    return rows;
}

// Each row is found by name, so the order of the rows is free, while the order of the values is
// not. Values of a nested enum are scoped to the enclosing message, which is why ADD and
// KIND_UNSPECIFIED can occur in several rows.
const std::vector<EnumRow>& contract_nested_enums() {
    // In proto3 the zero value is what a reader sees for an unset field. Where a row starts with
    // KIND_UNSPECIFIED, an unset kind can be told from a real one; where it starts with UNDO,
    // BEGIN, GAME, TRANSLATE, WORLD or SELECTION, an unset field reads as that value.
    static const std::vector<EnumRow> rows = {
        {"UndoRequest.Kind", {"UNDO", "REDO"}},
        {"AuthoringPreviewPatch.Phase", {"BEGIN", "UPDATE", "END", "CANCEL"}},
        {"ComponentOperation.Kind",
         {"KIND_UNSPECIFIED", "ADD", "REMOVE", "SET_ENABLED", "SET_PROPERTY", "RESET_PROPERTY", "REORDER"}},
        {"LayerOperation.Kind",
         {"KIND_UNSPECIFIED", "ADD", "REMOVE", "MOVE", "MUTE", "SET_ACTIVE", "CLEAR", "MERGE_DOWN",
          "IMPORT"}},
        {"UsdPropertyOperation.Kind", {"KIND_UNSPECIFIED", "RESET", "SET"}},
        {"AssetOperation.Kind", {"KIND_UNSPECIFIED", "REPLACE", "REMOVE"}},
        {"PrimOperation.Kind",
         {"KIND_UNSPECIFIED", "ADD", "ADD_REFERENCE", "ADD_PAYLOAD", "DELETE", "DUPLICATE", "REPARENT",
          "RESET", "SET_INSTANCEABLE"}},
        {"ViewportPointerEvent.Kind", {"KIND_UNSPECIFIED", "MOVE", "DOWN", "UP"}},
        {"ViewportKeyEvent.Kind", {"KIND_UNSPECIFIED", "DOWN", "UP"}},
        {"ViewportCamera.Mode", {"GAME", "FREE"}},
        {"ViewportCameraGesture.Kind", {"KIND_UNSPECIFIED", "ORBIT", "PAN", "ZOOM", "TURN_TABLE"}},
        {"ViewportTool.Mode", {"TRANSLATE", "ROTATE", "SCALE"}},
        {"ViewportTool.Space", {"WORLD", "LOCAL"}},
        {"ViewportFrameRequest.Target", {"SELECTION", "ALL"}},
    };
    return rows;
}

// Streaming is spelled as a word here and turned into the descriptor's two flags by the services
// test, which splits each method row on whitespace.
struct ServiceRow {
    const char* name;
    // "<method> <request> <response> <unary|server|bidi>"
    std::vector<const char*> methods;
};

// Services and their methods are both compared by index, so the order here has to follow the
// schema.
const std::vector<ServiceRow>& contract_services() {
    // The PersistWorkspaceFiles row is two adjacent string literals that the language joins into
    // one. The space at the end of the first keeps the response name and "unary" apart when the
    // row is split.
    static const std::vector<ServiceRow> rows = {
        {"RuntimeUpdateService",
         {"StreamUpdates LoadSceneRequest RuntimeCommand server",
          "SubmitRuntimeEvent RuntimeEvent RuntimeAck unary",
          "SubmitRuntimeControlResponse RuntimeControlResponse RuntimeAck unary",
          "SendRuntimeControl RuntimeControlRequest RuntimeControlResponse unary",
          "ListRuntimes ListRuntimesRequest ListRuntimesResponse unary"}},
        {"AuthoringService",
         {"SubmitUsdDiff UsdOperationDiff RuntimeAck unary", "SubmitUndo UndoRequest RuntimeAck unary",
          "OpenScene OpenSceneRequest RuntimeAck unary",
          "RefreshAssetDependencies RefreshAssetDependenciesRequest RuntimeAck unary",
          "PersistWorkspaceFiles PersistWorkspaceFilesRequest PersistWorkspaceFilesResponse "
          "unary"}},
        {"ToolStateService",
         {"StreamToolState ToolEvent ToolCommand server", "SubmitToolEvent ToolEvent RuntimeAck unary",
          "SubmitAuthoringPreview AuthoringPreviewPatch RuntimeAck unary"}},
        {"ViewportService", {"StreamViewport ViewportEvent ViewportMessage bidi"}},
    };
    return rows;
}

// Works for nested names too: "UndoRequest.Kind" becomes "tovel.protocol.v1.UndoRequest.Kind",
// which is the form full_name() returns.
std::string qualified(const std::string& relative) { return std::string(kPackage) + "." + relative; }

// Goes through a generated class, so the tests examine the schema linked into this binary and not
// a .proto text read at run time. Any other message of the file would lead to the same descriptor.
// It belongs to protobuf's generated pool and lives as long as the program, so the tests can keep
// plain pointers.
const pb::FileDescriptor* schema_file() { return tovel::protocol::v1::StableEntityId::descriptor()->file(); }

// Holds a table row in the same form that the declared_ helpers produce from a descriptor, so that
// the two can be compared member by member.
struct ParsedField {
    // Zero is not a valid field number, so a row whose number cannot be read does not match a real
    // field.
    int number = 0;
    std::string name;
    std::string label;  // "", "repeated" or "optional"
    std::string type;
    // Empty for a field outside a oneof, which is also what declared_oneof() returns for one.
    std::string oneof;
};

// Splits a row on whitespace. "2 parent_id optional StableEntityId" gives number 2, name
// parent_id, label optional and type StableEntityId. "17 texture TextureArtifactMetadata oneof
// metadata" gives an empty label, type TextureArtifactMetadata and oneof metadata.
ParsedField parse_field_row(const std::string& row) {
    std::istringstream in(row);
    ParsedField parsed;
    in >> parsed.number >> parsed.name;
    // The third word is either a label or already the type, so it is read into a scratch variable
    // and sorted out below.
    std::string word;
    in >> word;
    if (word == "repeated" || word == "optional") {
        parsed.label = word;
        in >> word;
    }
    parsed.type = word;
    // The read fails at the end of the row for a field outside a oneof, which leaves the oneof
    // name empty.
    if (in >> word) {
        // EXPECT is used because ASSERT returns without a value and would not compile in a
        // function that returns ParsedField. A wrong word therefore fails the test, but parsing
        // goes on.
        EXPECT_EQ(word, "oneof") << row;
        in >> parsed.oneof;
    }
    return parsed;
}

// The schema keyword that declared the field, reconstructed from its descriptor.
std::string declared_type(const pb::FieldDescriptor* field) {
    // The trailing dot matters: without it a name from a package such as tovel.protocol.v10 would
    // pass for one of ours.
    const std::string prefix = std::string(kPackage) + ".";
    auto relative = [&](const std::string& full) {
        // rfind with position 0 looks only at the start, so this is a prefix test.
        // "tovel.protocol.v1.AssetKind" becomes "AssetKind". A type from another package gets a
        // marker that no table row contains, so it shows up as a mismatch and not as a local name.
        return full.rfind(prefix, 0) == 0 ? full.substr(prefix.size()) : "<foreign>" + full;
    };
    // Messages and enums are handled first because type_name() would return just "message" or
    // "enum" for them and lose which one it is.
    if (field->type() == pb::FieldDescriptor::TYPE_MESSAGE) {
        return relative(field->message_type()->full_name());
    }
    if (field->type() == pb::FieldDescriptor::TYPE_ENUM) {
        return relative(field->enum_type()->full_name());
    }
    // For scalars this is the schema keyword, so sint32 and int32 stay distinct although both have
    // the same C++ type.
    return field->type_name();
}

// Asks for the keyword and not for presence. A singular message field tracks presence without the
// keyword, so a presence test would call CookedEntity's entity_id optional, while its row rightly
// has no label.
std::string declared_label(const pb::FieldDescriptor* field) {
    if (field->is_repeated()) return "repeated";
    if (field->has_optional_keyword()) return "optional";
    return "";
}

std::string declared_oneof(const pb::FieldDescriptor* field) {
    // Protobuf represents a proto3 optional field by a synthetic oneof with one member. The real_
    // variant returns null for these, so shadows_enabled yields an empty name here and matches its
    // row, which mentions no oneof.
    const pb::OneofDescriptor* oneof = field->real_containing_oneof();
    return oneof ? oneof->name() : "";
}

// Holds the facts that belong to the file as a whole, so that a wrong total or a new import is
// reported by itself and not as a chain of mismatched rows.
TEST(TovelRuntimeSchema, FileFrame) {
    const pb::FileDescriptor* file = schema_file();
    // This is the name under which the file is registered in the descriptor pool, relative to the
    // import root given to protoc. It has no directory part, although the generated header is
    // included from protocol/.
    EXPECT_EQ(file->name(), "tovel_runtime.proto");
    EXPECT_EQ(file->package(), kPackage);
    // Proto3 gives plain scalar fields no presence and packs repeated numeric fields by default,
    // so the syntax affects how the fields behave on the wire.
    EXPECT_EQ(file->syntax(), pb::FileDescriptor::SYNTAX_PROTO3);
    // With no imports, a type in the tables is either a scalar or something declared in this one
    // file.
    EXPECT_EQ(file->dependency_count(), 0);
    EXPECT_EQ(file->extension_count(), 0);
    // No file options at all: generator defaults (full runtime, reflection).
    EXPECT_EQ(file->options().SerializeAsString(), "");
    // The number 83 is checked against the compiled file here and against the table below, so
    // removing a message from both the schema and the table still fails.
    EXPECT_EQ(file->message_type_count(), 83);
    EXPECT_EQ(file->enum_type_count(), 4);
    EXPECT_EQ(file->service_count(), 4);
    ASSERT_EQ(contract_messages().size(), 83u);
}

// Walks the compiled messages and the table side by side. The sizes are asserted before each loop,
// because with unequal counts the table's index could run past the end of the descriptor.
TEST(TovelRuntimeSchema, EveryMessageInFileOrderWithEveryField) {
    const pb::FileDescriptor* file = schema_file();
    const auto& rows = contract_messages();
    ASSERT_EQ(static_cast<size_t>(file->message_type_count()), rows.size());
    for (size_t m = 0; m < rows.size(); ++m) {
        const pb::Descriptor* message = file->message_type(static_cast<int>(m));
        // Attaches the message name to failures reported in this iteration, including those from
        // the field loop, whose checks do not name the message themselves.
        SCOPED_TRACE(rows[m].name);
        // Fatal, because after one misplaced message the rows that follow are likely to be paired
        // with the wrong message too. The printed position starts at 1, so m = 0 is reported as
        // message No. 1.
        ASSERT_EQ(message->full_name(), qualified(rows[m].name)) << "message No. " << m + 1;
        // Only enums nest; every message is top-level.
        EXPECT_EQ(message->nested_type_count(), 0);
        EXPECT_EQ(message->extension_range_count(), 0);
        ASSERT_EQ(static_cast<size_t>(message->field_count()), rows[m].fields.size());
        for (size_t f = 0; f < rows[m].fields.size(); ++f) {
            // Parsed anew for each field; a malformed row reports its own failure from inside the
            // parser, with the row text attached.
            const ParsedField want = parse_field_row(rows[m].fields[f]);
            const pb::FieldDescriptor* field = message->field(static_cast<int>(f));
            // Nested inside the message's trace, so a failure prints both the message and the
            // complete row that was expected.
            SCOPED_TRACE(rows[m].fields[f]);
            EXPECT_EQ(field->name(), want.name);
            // The binary encoding identifies a field by its number alone. A changed name leaves
            // those bytes as they are, but it breaks JSON and text forms and generated accessors,
            // so both are checked.
            EXPECT_EQ(field->number(), want.number);
            // A type change can alter the bytes even when the values look alike: -1 takes one byte
            // as sint32, the type of output_gain_q8, but ten bytes as int32.
            EXPECT_EQ(declared_type(field), want.type);
            EXPECT_EQ(declared_label(field), want.label);
            EXPECT_EQ(declared_oneof(field), want.oneof);
            EXPECT_FALSE(field->has_default_value());
            EXPECT_FALSE(field->is_required());
            // A map field would also generate a nested entry message, so the nested type count
            // above would catch one as well. This check names the field.
            EXPECT_FALSE(field->is_map());
        }
    }
}

// Works in both directions. The first loop collects what the schema contains, the second looks up
// what the list expects, and the comparisons at the end show whatever is on one side only.
TEST(TovelRuntimeSchema, OneofsAndExplicitPresence) {
    // All five real oneofs, with their members' numbers in declaration order.
    const std::vector<std::pair<std::string, std::vector<int>>> oneofs = {
        {"DerivedArtifactDescriptor.metadata", {17, 22, 23, 25}},
        {"RuntimeCommand.command", {1, 2, 3, 4}},
        {"ToolCommand.command", {1, 2, 3}},
        {"ViewportEvent.event",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 22, 16, 17, 18, 19, 20, 21}},
        {"ViewportMessage.message", {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    // Sets, because only membership matters here: the walk follows the schema's message order, and
    // the expected names need not be written in it.
    std::set<std::string> found;
    std::set<std::string> optional_fields;
    const pb::FileDescriptor* file = schema_file();
    for (int m = 0; m < file->message_type_count(); ++m) {
        const pb::Descriptor* message = file->message_type(m);
        // Protobuf stores the real oneofs ahead of the synthetic ones made for optional fields, so
        // indexes below real_oneof_decl_count() reach the real ones and no others.
        for (int o = 0; o < message->real_oneof_decl_count(); ++o) {
            const pb::OneofDescriptor* oneof = message->oneof_decl(o);
            // The short message name is enough for a unique key because the messages of this
            // schema are top-level.
            found.insert(message->name() + "." + oneof->name());
            for (int f = 0; f < oneof->field_count(); ++f) {
                EXPECT_EQ(oneof->field(f)->type(), pb::FieldDescriptor::TYPE_MESSAGE)
                    << oneof->full_name() << " members are all messages";
            }
        }
        for (int f = 0; f < message->field_count(); ++f) {
            // Collected during the same walk, independently of the labels in the message table, so
            // the optional fields are also pinned by one compact list.
            if (message->field(f)->has_optional_keyword()) {
                optional_fields.insert(message->name() + "." + message->field(f)->name());
            }
        }
    }
    std::set<std::string> expected_names;
    for (const auto& [name, numbers] : oneofs) {
        expected_names.insert(name);
        // Splits at the first dot: in "ViewportEvent.event" it is at index 13, which gives the
        // message "ViewportEvent" and the oneof "event".
        const auto dot = name.find('.');
        const pb::Descriptor* message = file->FindMessageTypeByName(name.substr(0, dot));
        // Fatal because the pointer is dereferenced by the next lookup; the same goes for the
        // oneof below.
        ASSERT_NE(message, nullptr) << name;
        const pb::OneofDescriptor* oneof = message->FindOneofByName(name.substr(dot + 1));
        ASSERT_NE(oneof, nullptr) << name;
        std::vector<int> got;
        for (int f = 0; f < oneof->field_count(); ++f) got.push_back(oneof->field(f)->number());
        // Vectors compare in order, so this pins the declaration order too. In ViewportEvent the
        // number 22 sits between 15 and 16, and a sorted list would fail.
        EXPECT_EQ(got, numbers) << name;
    }
    // Catches what the loop above cannot: a oneof that the schema declares and the list does not
    // mention.
    EXPECT_EQ(found, expected_names);
    // The keyword lets a reader tell an absent value from a zero one, for example shadows_enabled
    // left unset from shadows_enabled set to false. Without it, both would look the same to a
    // scalar's reader.
    EXPECT_EQ(optional_fields,
              (std::set<std::string>{"CookedEntity.parent_id", "WorldSettings.shadows_enabled",
                                     "WorldSettings.ambient_occlusion_strength",
                                     "ViewportDebugOptions.show_rigid_body_shapes",
                                     "ViewportDebugOptions.show_viewport_grid"}));
}

// Options and reservations do not show in the field rows, so they are checked separately here. The
// test pins the ones that are expected and then walks the file to show that nothing else it
// inspects carries any.
TEST(TovelRuntimeSchema, ReservedFieldAndTheOneFieldOption) {
    const pb::FileDescriptor* file = schema_file();
    const pb::Descriptor* tool = file->FindMessageTypeByName("ViewportTool");
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->reserved_range_count(), 1);
    // The range is half-open: start 3 and end 4 cover the single number 3, the one after
    // ViewportTool's two fields.
    EXPECT_EQ(tool->reserved_range(0)->start, 3);
    EXPECT_EQ(tool->reserved_range(0)->end, 4);  // exclusive
    ASSERT_EQ(tool->reserved_name_count(), 1);
    // protoc rejects a field that takes a reserved number or name, so neither 3 nor gizmo_style
    // can be reused in ViewportTool while the reservation stands.
    EXPECT_EQ(tool->reserved_name(0), "gizmo_style");

    // Exactly one declaration in the file carries an option: the deprecated
    // nominal bit rate. Messages, enums, values and services carry none.
    std::vector<std::string> fields_with_options;
    std::vector<std::string> others_with_options;
    // Used for nested and top-level enums alike; it appends to the outer list through its
    // reference capture. An options message with nothing set serializes to no bytes, so a
    // non-empty string means that some option is present, whichever it is.
    auto check_enum = [&](const pb::EnumDescriptor* e) {
        if (!e->options().SerializeAsString().empty()) others_with_options.push_back(e->full_name());
        for (int v = 0; v < e->value_count(); ++v) {
            if (!e->value(v)->options().SerializeAsString().empty()) {
                others_with_options.push_back(e->value(v)->full_name());
            }
        }
    };
    for (int m = 0; m < file->message_type_count(); ++m) {
        const pb::Descriptor* message = file->message_type(m);
        // Comparing pointers is enough, since the pool holds one descriptor for each message.
        // ViewportTool is left out because its reservation was checked above.
        if (message != tool) {
            EXPECT_EQ(message->reserved_range_count(), 0) << message->name();
            EXPECT_EQ(message->reserved_name_count(), 0) << message->name();
        }
        if (!message->options().SerializeAsString().empty()) {
            others_with_options.push_back(message->full_name());
        }
        for (int f = 0; f < message->field_count(); ++f) {
            // Field options get a list of their own because one entry is expected there, whereas
            // the other list has to end up empty.
            if (!message->field(f)->options().SerializeAsString().empty()) {
                fields_with_options.push_back(message->field(f)->full_name());
            }
        }
        // Enums declared inside messages are not part of the file's own enum list, so they are
        // visited here and the top-level ones after the loop.
        for (int e = 0; e < message->enum_type_count(); ++e) check_enum(message->enum_type(e));
    }
    for (int e = 0; e < file->enum_type_count(); ++e) check_enum(file->enum_type(e));
    for (int s = 0; s < file->service_count(); ++s) {
        const pb::ServiceDescriptor* service = file->service(s);
        if (!service->options().SerializeAsString().empty()) {
            others_with_options.push_back(service->full_name());
        }
        // A method carries options separately from its service, so both levels are inspected.
        for (int r = 0; r < service->method_count(); ++r) {
            if (!service->method(r)->options().SerializeAsString().empty()) {
                others_with_options.push_back(service->method(r)->full_name());
            }
        }
    }
    // Comparing the whole list and not just its size makes a failure print the full name of any
    // unexpected field.
    EXPECT_EQ(fields_with_options,
              std::vector<std::string>{"tovel.protocol.v1.AudioArtifactMetadata.nominal_bitrate"});
    EXPECT_TRUE(others_with_options.empty());
    const pb::FieldDescriptor* bitrate =
        file->FindMessageTypeByName("AudioArtifactMetadata")->FindFieldByName("nominal_bitrate");
    // The list above shows only that some option is set on the field; this pins down which one.
    EXPECT_TRUE(bitrate->options().deprecated());
}

// Checks one compiled enum against one row, for both the top-level and the nested tables. A failed
// ASSERT returns from this helper alone, so the caller's loop still goes on to the next enum.
void expect_enum(const pb::EnumDescriptor* e, const EnumRow& row) {
    // The nested test passes the result of a lookup by name without checking it, so a missing enum
    // arrives here as null.
    ASSERT_NE(e, nullptr) << row.name;
    SCOPED_TRACE(row.name);
    EXPECT_EQ(e->full_name(), qualified(row.name));
    // Has to be fatal, since the loop below uses the row's length to index the compiled values.
    ASSERT_EQ(static_cast<size_t>(e->value_count()), row.values.size());
    for (size_t v = 0; v < row.values.size(); ++v) {
        EXPECT_EQ(e->value(static_cast<int>(v))->name(), row.values[v]);
        // The number has to equal the position, so a gap, an alias or a swapped pair fails. In
        // LayerOperation.Kind, for example, MUTE is the fifth name and must be 4.
        EXPECT_EQ(e->value(static_cast<int>(v))->number(), static_cast<int>(v));
    }
}

// Pairs enums with rows by index, so moving an enum within the schema fails even if its values
// stay the same.
TEST(TovelRuntimeSchema, TopLevelEnumsFollowTheMessagesInOrder) {
    const pb::FileDescriptor* file = schema_file();
    const auto& rows = contract_top_level_enums();
    ASSERT_EQ(static_cast<size_t>(file->enum_type_count()), rows.size());
    for (size_t e = 0; e < rows.size(); ++e) expect_enum(file->enum_type(static_cast<int>(e)), rows[e]);
    // The generated descriptor functions hand out the same descriptors.
    EXPECT_EQ(tovel::protocol::v1::AssetKind_descriptor(), file->enum_type(0));
    // Index 3 is the last of the four rows. Together with the check of index 0 it ties both ends
    // of the list to the generated functions.
    EXPECT_EQ(tovel::protocol::v1::RuntimeControlKind_descriptor(), file->enum_type(3));
}

// Finds each enum through its owning message, so an enum moved to another message is reported as
// missing.
TEST(TovelRuntimeSchema, NestedEnumsWithTheirValues) {
    const pb::FileDescriptor* file = schema_file();
    // The table loop visits only the rows it has, so an extra nested enum would go unseen there.
    // The total of 14 equals the number of rows and closes that gap.
    int nested_total = 0;
    for (int m = 0; m < file->message_type_count(); ++m) {
        nested_total += file->message_type(m)->enum_type_count();
    }
    EXPECT_EQ(nested_total, 14);
    for (const EnumRow& row : contract_nested_enums()) {
        const std::string name = row.name;
        // "ViewportTool.Space" splits at index 12 into the owner "ViewportTool" and the enum
        // "Space". A message may own more than one enum, as this one does with Mode and Space, so
        // a lookup by owner alone would not do.
        const auto dot = name.find('.');
        const pb::Descriptor* owner = file->FindMessageTypeByName(name.substr(0, dot));
        ASSERT_NE(owner, nullptr) << name;
        expect_enum(owner->FindEnumTypeByName(name.substr(dot + 1)), row);
    }
    // Generated C++ declares a nested enum outside the class and joins the two names with an
    // underscore, which is where the name of this function comes from.
    EXPECT_EQ(tovel::protocol::v1::AuthoringPreviewPatch_Phase_descriptor(),
              file->FindMessageTypeByName("AuthoringPreviewPatch")->enum_type(0));
    // The generated class offers the nested values as its own constants. They have to agree with
    // the table's positions: ADD is second in its row, hence 1, and SET is third in its row, hence
    // 2.
    EXPECT_EQ(tovel::protocol::v1::ComponentOperation::ADD, 1);
    EXPECT_EQ(tovel::protocol::v1::UsdPropertyOperation::SET, 2);
}

// Compares services and methods by index, with each method's types and streaming mode. The sizes
// are asserted first, as in the message test, so the indexes stay within the descriptors.
TEST(TovelRuntimeSchema, ServicesAndTheirCallsInOrder) {
    const pb::FileDescriptor* file = schema_file();
    const auto& rows = contract_services();
    ASSERT_EQ(static_cast<size_t>(file->service_count()), rows.size());
    // Runs on across the services and is not reset for each one; the rows add up as 5 + 5 + 3 + 1
    // = 14.
    int calls = 0;
    for (size_t s = 0; s < rows.size(); ++s) {
        const pb::ServiceDescriptor* service = file->service(static_cast<int>(s));
        SCOPED_TRACE(rows[s].name);
        EXPECT_EQ(service->full_name(), qualified(rows[s].name));
        ASSERT_EQ(static_cast<size_t>(service->method_count()), rows[s].methods.size());
        for (size_t r = 0; r < rows[s].methods.size(); ++r, ++calls) {
            // "OpenScene OpenSceneRequest RuntimeAck unary" splits into name, request, response
            // and kind, in that order. A row has to have all four words.
            std::istringstream in(rows[s].methods[r]);
            std::string name, request, response, kind;
            in >> name >> request >> response >> kind;
            const pb::MethodDescriptor* method = service->method(static_cast<int>(r));
            EXPECT_EQ(method->name(), name);
            // The full names are compared, so a type with the same short name in another package
            // would not pass.
            EXPECT_EQ(method->input_type()->full_name(), qualified(request)) << name;
            EXPECT_EQ(method->output_type()->full_name(), qualified(response)) << name;
            // The kind maps to two flags: unary is false and false, server is false and true, bidi
            // is true and true. A call that streams only from the client has no word in the table.
            EXPECT_EQ(method->client_streaming(), kind == "bidi") << name;
            EXPECT_EQ(method->server_streaming(), kind != "unary") << name;
        }
    }
    // Fails when a call is added to or removed from both the schema and the table, a change that
    // the comparisons above would accept.
    EXPECT_EQ(calls, 14);
}

}  // namespace
