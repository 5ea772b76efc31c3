/*
 * Turns one "|"-separated line into a ViewportEvent by way of a table that pairs each command word
 * with a minimum field count and a fill function. viewport_event_from_line splits the line, looks
 * up its first field, checks the count, and lets the fill function copy the fields into the event.
 * Fill functions read through Fields, which returns empty views or fallbacks instead of failing,
 * and which remembers whether a text field was unfit for the wire. That flag is looked at after
 * filling, so a bad string turns the whole line into a malformed one. Nothing is kept between
 * lines.
 */
#include "apps/viewport/lines/viewport_command_line.hpp"

#include <google/protobuf/stubs/common.h>

#include <climits>
#include <cstddef>

#include "apps/viewport/lines/viewport_line_fields.hpp"

namespace tovel::client {
namespace {

namespace v1 = protocol::v1;

// The fields of one line, numbered as the command table numbers them: 0 is
// the word, 1 the first field after it. Reading a position past the end gives
// the empty field, so a row reads an absent optional field only behind an
// explicit has() check.
class Fields {
public:
    // Keeps a reference to the vector and not a copy, so the split line must outlive this object
    // and the views it hands out.
    explicit Fields(const std::vector<std::string>& fields) : fields_(fields) {}

    [[nodiscard]] std::size_t size() const { return fields_.size(); }
    [[nodiscard]] bool has(std::size_t position) const { return position < fields_.size(); }
    // For reading keywords and numbers, which never reach the message as strings; whatever is
    // stored as a string goes through text() so that it gets checked.
    [[nodiscard]] std::string_view at(std::size_t position) const {
        return has(position) ? std::string_view(fields_[position]) : std::string_view();
    }

    // A field that goes into a string of the wire message. The peer's parser
    // refuses a whole message whose strings are not UTF-8, which would end the
    // session; such a field marks the line as malformed instead.
    [[nodiscard]] const std::string& text(std::size_t position) {
        // Static because the function returns a reference, which must still be valid when an
        // absent field is read.
        static const std::string empty;
        if (!has(position)) return empty;
        const std::string& field = fields_[position];
        // The length test comes first since the validator takes an int: a longer field would be
        // narrowed to a wrong length in the cast.
        if (field.size() > static_cast<std::size_t>(INT_MAX) ||
            !google::protobuf::internal::IsStructurallyValidUTF8(field.data(), static_cast<int>(field.size()))) {
            bad_text_ = true;
        }
        // The field is returned even when it is bad, so fill functions need no error path;
        // viewport_event_from_line throws the event away afterwards.
        return field;
    }
    [[nodiscard]] bool bad_text() const { return bad_text_; }

    // The fallback belongs to the caller, so the same unreadable text can mean 640 as a width and
    // 0 as a button.
    [[nodiscard]] std::uint32_t u32(std::size_t position, std::uint32_t fallback) const {
        return viewport_field_u32(at(position), fallback);
    }
    [[nodiscard]] std::uint64_t u64(std::size_t position, std::uint64_t fallback) const {
        return viewport_field_u64(at(position), fallback);
    }
    [[nodiscard]] double real(std::size_t position, double fallback) const {
        return viewport_field_double(at(position), fallback);
    }
    [[nodiscard]] float real32(std::size_t position, float fallback) const {
        return viewport_field_float(at(position), fallback);
    }
    [[nodiscard]] bool boolean(std::size_t position) const { return viewport_field_bool(at(position)); }

private:
    const std::vector<std::string>& fields_;
    bool bad_text_ = false;
};

// The table guarantees eight fields, so positions 1 to 7 exist and 8 to 15 may be missing. A
// missing text is then set to the empty string, and a missing position 8 compares unequal to "1"
// and gives false.
void fill_open(Fields& f, v1::ViewportEvent& event) {
    v1::ViewportOpen& open = *event.mutable_open();
    open.set_scene_uri(f.text(1));
    open.set_authoring_address(f.text(2));
    open.set_client_id(f.text(3));
    open.set_width_px(f.u32(4, 640));
    open.set_height_px(f.u32(5, 360));
    open.set_scale_factor(f.real(6, 1.0));
    // These two are stricter than every other boolean: only "1" is true.
    open.set_tool_mode(f.at(7) == "1");
    open.set_simulation_playing(f.at(8) == "1");
    open.set_display_name(f.text(9));
    open.set_color(f.text(10));
    open.set_workspace(f.text(11));
    open.set_auth_token(f.text(12));
    open.set_project_id(f.text(13));
    open.set_frame_acknowledgements(f.boolean(14));
    open.set_force_reload(f.boolean(15));
}

// All three fields must be present, so the fallbacks serve for unreadable numbers:
// "resize|abc|600|2" gives a width of 640, while "resize|800|600" is refused as malformed.
void fill_resize(Fields& f, v1::ViewportEvent& event) {
    v1::ViewportResize& resize = *event.mutable_resize();
    resize.set_width_px(f.u32(1, 640));
    resize.set_height_px(f.u32(2, 360));
    resize.set_scale_factor(f.real(3, 1.0));
}

void fill_auth(Fields& f, v1::ViewportEvent& event) { event.mutable_auth()->set_token(f.text(1)); }

void fill_simulation(Fields& f, v1::ViewportEvent& event) {
    v1::ViewportSimulation& simulation = *event.mutable_simulation();
    simulation.set_playing(f.boolean(1));
    // Compared here and not read with boolean(), because the word "reset" itself counts as true.
    // In "simulation|1|reset|7" the serial is 7; when the line ends after the second field, reset
    // is false and the serial is 0.
    const std::string_view reset = f.at(2);
    simulation.set_reset(reset == "reset" || reset == "1" || reset == "true");
    simulation.set_command_serial(f.u64(3, 0));
}

// Any word other than "game" selects the free camera; an unknown mode is not an error.
void fill_camera(Fields& f, v1::ViewportEvent& event) {
    event.mutable_camera()->set_mode(f.at(1) == "game" ? v1::ViewportCamera::GAME : v1::ViewportCamera::FREE);
}

// The mutable call is the whole payload: it selects the event's case, and without it the event
// would look as if nothing had been asked.
void fill_camera_query(Fields&, v1::ViewportEvent& event) { event.mutable_free_camera_query(); }

void fill_camera_set(Fields& f, v1::ViewportEvent& event) {
    v1::ViewportFreeCameraState& camera = *event.mutable_set_free_camera();
    camera.set_target_x(f.real(1, 0));
    camera.set_target_y(f.real(2, 0));
    camera.set_target_z(f.real(3, 0));
    camera.set_yaw(f.real(4, 0));
    camera.set_pitch(f.real(5, 0));
    camera.set_distance(f.real(6, 0));
}

void fill_tool(Fields& f, v1::ViewportEvent& event) {
    v1::ViewportTool& tool = *event.mutable_tool();
    const std::string_view mode = f.at(1);
    // Unknown words fall through to TRANSLATE, and below to WORLD, so "tool|bend|x" is accepted as
    // a world-space translate tool.
    tool.set_mode(mode == "rotate"  ? v1::ViewportTool::ROTATE
                  : mode == "scale" ? v1::ViewportTool::SCALE
                                    : v1::ViewportTool::TRANSLATE);
    tool.set_space(f.at(2) == "local" ? v1::ViewportTool::LOCAL : v1::ViewportTool::WORLD);
}

// Seven fields are required but position 7 would be the eighth, so bounds placement is optional
// and a line that stops after the scale increment still passes.
void fill_snap(Fields& f, v1::ViewportEvent& event) {
    v1::ViewportSnapSettings& snap = *event.mutable_snap_settings();
    snap.set_enabled(f.boolean(1));
    snap.set_mode(f.u32(2, 0));
    snap.set_align_to_surface_normal(f.boolean(3));
    snap.set_translate_increment(f.real32(4, 0));
    snap.set_rotate_degrees(f.real32(5, 0));
    snap.set_scale_increment(f.real32(6, 0));
    snap.set_bounds_placement(f.boolean(7));
}

// mutable_debug_options() is called inside the branches and not up front, because the call alone
// would set the event's case even for an option that matches neither.
void fill_debug(Fields& f, v1::ViewportEvent& event) {
    const std::string_view option = f.at(1);
    if (option == "rigid-body-shapes") {
        event.mutable_debug_options()->set_show_rigid_body_shapes(f.boolean(2));
    } else if (option == "viewport-grid") {
        event.mutable_debug_options()->set_show_viewport_grid(f.boolean(2));
    }
    // Any other option is accepted and changes nothing: a newer host may name
    // overlays this viewport does not have.
}

void fill_frame(Fields& f, v1::ViewportEvent& event) {
    event.mutable_frame_request()->set_target(f.at(1) == "all" ? v1::ViewportFrameRequest::ALL
                                                                : v1::ViewportFrameRequest::SELECTION);
}

void fill_frame_ack(Fields& f, v1::ViewportEvent& event) {
    v1::ViewportFrameAcknowledgement& ack = *event.mutable_frame_acknowledgement();
    ack.set_frame_index(f.u64(1, 0));
    ack.set_surface_id(f.u32(2, 0));
}

// The clear flag at position 5 lies beyond the required five fields, so a line may end with the
// value.
void fill_property_preview(Fields& f, v1::ViewportEvent& event) {
    v1::ViewportPropertyPreview& preview = *event.mutable_property_preview();
    preview.set_entity_path(f.text(1));
    preview.set_component_type(f.text(2));
    preview.set_property_name(f.text(3));
    preview.set_value(f.text(4));
    preview.set_clear(f.boolean(5));
}

// Hover, clear and commit all fill the same request message; the clear and commit flags are what
// tells the receiver which one was sent.
void fill_drop_hover(Fields& f, v1::ViewportEvent& event) {
    v1::ViewportDropTargetRequest& request = *event.mutable_drop_target_request();
    request.set_x_px(f.real(1, 0));
    request.set_y_px(f.real(2, 0));
    request.set_clear(false);
    // The bounds come as a whole or not at all: both triples, positions 3 to 8.
    if (f.size() < 9) return;
    // The size check above ensures that positions 3 to 8 exist, and an unreadable number is added
    // as 0, so each triple gets exactly three entries and keeps its axes in place.
    for (std::size_t i = 3; i <= 5; ++i) request.add_bounds_center(f.real(i, 0));
    for (std::size_t i = 6; i <= 8; ++i) request.add_bounds_dimensions(f.real(i, 0));
    // From here each field is set only if the line reaches it. One that is present but empty still
    // counts as present: its setter runs, with the empty text or the fallback.
    if (f.has(9)) request.set_request_id(f.text(9));
    if (f.has(10)) request.set_asset_id(f.u64(10, 0));
    if (f.has(11)) request.set_content_hash(f.u64(11, 0));
    if (f.has(12)) request.set_content_url(f.text(12));
    if (f.has(13)) request.set_target_only(f.boolean(13));
}

void fill_drop_clear(Fields&, v1::ViewportEvent& event) { event.mutable_drop_target_request()->set_clear(true); }

void fill_drop_commit(Fields&, v1::ViewportEvent& event) { event.mutable_drop_target_request()->set_commit(true); }

// Takes every field after the word as a path and skips empty ones, so
// "selection|/World/A||/World/B" yields two paths.
void append_paths(Fields& f, google::protobuf::RepeatedPtrField<std::string>& paths) {
    for (std::size_t i = 1; i < f.size(); ++i) {
        if (!f.at(i).empty()) paths.Add()->assign(f.text(i));
    }
}

// mutable_selection() sets the case even when no path follows, so the bare word "selection"
// produces a valid event with an empty list.
void fill_selection(Fields& f, v1::ViewportEvent& event) {
    append_paths(f, *event.mutable_selection()->mutable_entity_paths());
}

void fill_instanced_prims(Fields& f, v1::ViewportEvent& event) {
    append_paths(f, *event.mutable_instanced_prims()->mutable_entity_paths());
}

void fill_remote_selection(Fields& f, v1::ViewportEvent& event) {
    v1::ViewportRemoteSelection& remote = *event.mutable_remote_selection();
    // Fields come in path and colour pairs, and the bound i + 1 drops a path left without its
    // colour: "remote-selection|/A|#f00|/B" adds just /A.
    for (std::size_t i = 1; i + 1 < f.size(); i += 2) {
        // Skipping the whole pair keeps the two repeated fields equally long, so that entry n of
        // one belongs to entry n of the other.
        if (f.at(i).empty()) continue;
        remote.add_entity_paths(f.text(i));
        remote.add_colors(f.text(i + 1));
    }
}

void fill_review_comments(Fields& f, v1::ViewportEvent& event) {
    v1::ViewportReviewCommentAnchors& anchors = *event.mutable_review_comment_anchors();
    // Steps through triples of path, count and active flag; an incomplete triple at the end is
    // ignored, and one with an empty path is skipped whole.
    for (std::size_t i = 1; i + 2 < f.size(); i += 3) {
        if (f.at(i).empty()) continue;
        v1::ViewportReviewCommentAnchor& anchor = *anchors.add_anchors();
        anchor.set_entity_path(f.text(i));
        // Read as signed so that a negative count can be recognised and raised to 0: "-3" is
        // stored as 0.
        const std::int32_t count = viewport_field_i32(f.at(i + 1), 0);
        anchor.set_count(count < 0 ? 0 : count);
        anchor.set_active(f.boolean(i + 2));
    }
}

void fill_gesture(Fields& f, v1::ViewportEvent& event) {
    v1::ViewportCameraGesture& gesture = *event.mutable_gesture();
    const std::string_view kind = f.at(1);
    // Orbit is the default for any kind not named here.
    gesture.set_kind(kind == "pan"         ? v1::ViewportCameraGesture::PAN
                     : kind == "zoom"      ? v1::ViewportCameraGesture::ZOOM
                     : kind == "turntable" ? v1::ViewportCameraGesture::TURN_TABLE
                                           : v1::ViewportCameraGesture::ORBIT);
    gesture.set_delta_x_px(f.real(2, 0));
    gesture.set_delta_y_px(f.real(3, 0));
}

// Shared by move, down and up, whose table rows all require five fields, so positions 1 to 4
// exist. "down|1|2|2|9" gives x 1, y 2, button 2 and modifiers 9.
void fill_pointer(Fields& f, v1::ViewportPointerEvent::Kind kind, v1::ViewportEvent& event) {
    v1::ViewportPointerEvent& pointer = *event.mutable_pointer();
    pointer.set_kind(kind);
    pointer.set_x_px(f.real(1, 0));
    pointer.set_y_px(f.real(2, 0));
    pointer.set_button(f.u32(3, 0));
    pointer.set_modifiers(f.u32(4, 0));
}

void fill_move(Fields& f, v1::ViewportEvent& event) { fill_pointer(f, v1::ViewportPointerEvent::MOVE, event); }
void fill_down(Fields& f, v1::ViewportEvent& event) { fill_pointer(f, v1::ViewportPointerEvent::DOWN, event); }
void fill_up(Fields& f, v1::ViewportEvent& event) { fill_pointer(f, v1::ViewportPointerEvent::UP, event); }

void fill_key(Fields& f, v1::ViewportEvent& event) {
    v1::ViewportKeyEvent& key = *event.mutable_key();
    // Everything but the exact word "down" counts as a release.
    key.set_kind(f.at(1) == "down" ? v1::ViewportKeyEvent::DOWN : v1::ViewportKeyEvent::UP);
    key.set_key_code(f.u32(2, 0));
    key.set_characters(f.text(3));
    key.set_modifiers(f.u32(4, 0));
}

void fill_close(Fields&, v1::ViewportEvent& event) { event.mutable_close(); }

// One row of the table. The minimum is the contract between the row and its function: positions
// below it are present, and those at or above it may be absent.
struct Command {
    std::string_view word;
    std::size_t minimum_fields;  // the word included
    void (*fill)(Fields&, v1::ViewportEvent&);
};

// Words are matched whole, so the order of rows does not matter, but each word must be unique
// because the first match wins. When a fill function starts to depend on a further field, raise
// its minimum here too.
constexpr Command commands[] = {
    {"open", 8, fill_open},
    {"resize", 4, fill_resize},
    {"auth", 2, fill_auth},
    {"simulation", 2, fill_simulation},
    {"camera", 2, fill_camera},
    {"camera-query", 1, fill_camera_query},
    {"camera-set", 7, fill_camera_set},
    {"tool", 3, fill_tool},
    {"snap", 7, fill_snap},
    {"debug", 3, fill_debug},
    {"frame", 2, fill_frame},
    {"frame-ack", 3, fill_frame_ack},
    {"property-preview", 5, fill_property_preview},
    {"drop-hover", 3, fill_drop_hover},
    {"drop-clear", 1, fill_drop_clear},
    {"drop-commit", 1, fill_drop_commit},
    {"selection", 1, fill_selection},
    {"instanced-prims", 1, fill_instanced_prims},
    {"remote-selection", 1, fill_remote_selection},
    {"review-comments", 1, fill_review_comments},
    {"gesture", 4, fill_gesture},
    {"move", 5, fill_move},
    {"down", 5, fill_down},
    {"up", 5, fill_up},
    {"key", 5, fill_key},
    {"close", 1, fill_close},
};

const Command* find_command(std::string_view word) {
    for (const Command& command : commands) {
        if (command.word == word) return &command;
    }
    return nullptr;
}

}  // namespace

// Built from the table itself, so a new row shows up here without a second list to maintain.
const std::vector<std::string>& viewport_command_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Command& command : commands) out.emplace_back(command.word);
        return out;
    }();
    return names;
}

bool viewport_event_from_line(std::string_view line, v1::ViewportEvent& event, std::string& error) {
    error.clear();
    event.Clear();
    // Must stay alive to the end of the function: both the word used in error texts and the Fields
    // object refer into it.
    const std::vector<std::string> split = viewport_split_line(line);
    if (split.empty()) return false;
    const std::string& word = split.front();

    const Command* command = find_command(word);
    if (command == nullptr) {
        error = "unknown viewport command: " + word;
        return false;
    }
    Fields fields(split);
    // The count is checked before the fill function runs, which is what lets those functions read
    // their required positions without checking.
    if (fields.size() >= command->minimum_fields) {
        command->fill(fields, event);
        if (!fields.bad_text()) return true;
        // By now the event is partly or wholly filled and may hold the invalid string, so it is
        // emptied before the shared malformed path.
        event.Clear();
    }
    error = "malformed " + word + " command";
    return false;
}

}  // namespace tovel::client
