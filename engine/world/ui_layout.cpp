/*
 * Turns the UI trees in the registry into one computed rectangle per laid-out element and a flat
 * draw list, in viewport pixels. `prepare` returns early when nothing has changed. Otherwise it
 * empties the previous results, groups elements by parent, and walks the canvases in sorting order
 * through `layout_element`. That walk is depth first: an element's rectangle is stored and its
 * draw commands are emitted before its children are placed, so parents are drawn underneath.
 * `clear` also drops the pointer and interaction state and marks the layout dirty, which forces
 * the next `prepare` to rebuild.
 */
#include "engine/world/ui_system.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace tovel {

namespace {

// Bounds the recursion of `layout_element`. The canvas is depth 0, so elements at depth 256 are
// still laid out and deeper ones are dropped with their subtrees.
constexpr int kMaxUiDepth = 256;
constexpr std::uint32_t kRow = 0;
constexpr std::uint32_t kAbsolute = 1;
constexpr std::uint32_t kUnitAuto = 0;
constexpr std::uint32_t kUnitPixels = 1;
constexpr std::uint32_t kUnitPercent = 2;
enum Placement : std::uint32_t { kStart = 0, kCenter = 1, kEnd = 2, kLast = 3 };  // kLast: spaceBetween / stretch

// NaN, infinite and negative insets become 0. NaN matters most, because it never equals itself and
// would defeat the unchanged check in `prepare` on every call.
float sanitized_inset(float inset) { return std::isfinite(inset) && inset > 0.0f ? inset : 0.0f; }

// Rectangles that do not overlap give a zero size rather than a negative one. Spans 0 to 100 and
// 150 to 200 on x give x = 150 and width max(100 - 150, 0) = 0, which `layout_element` then treats
// as invisible.
Rect intersect(const Rect& a, const Rect& b) {
    Rect out;
    out.x = std::max(a.x, b.x);
    out.y = std::max(a.y, b.y);
    out.width = std::max(std::min(a.x + a.width, b.x + b.width) - out.x, 0.0f);
    out.height = std::max(std::min(a.y + a.height, b.y + b.height) - out.y, 0.0f);
    return out;
}

// Percent of the content extent on the same axis, design pixels times the
// canvas scale, or the given fallback for auto.
float resolve_length(const UiLength& length, float extent, float scale, float when_auto) {
    // Percentages skip the scale because the extent is already in viewport pixels: 50 percent of
    // 300 is 150 at any scale, while 20 design pixels at scale 1.5 become 30. An unknown unit
    // behaves like auto.
    switch (length.unit) {
        case kUnitPercent: return extent * length.value * 0.01f;
        case kUnitPixels: return scale * length.value;
        default: return when_auto;
    }
}

Rgba times(const Rgba& a, const Rgba& b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]}; }

// A child waiting to be placed by its parent. The intrinsic size stays 0 unless the child has a
// UiText; containers are not measured from their own children, so an auto-sized one depends on
// growth, stretching or the absolute fallback.
struct Measured {
    StableEntityId id;
    const UiLayout* layout;
    float intrinsic_width = 0.0f;
    float intrinsic_height = 0.0f;
};

}  // namespace

// Working state of one `prepare` call. `children` is built and sorted once and shared by the
// canvases, while `path` holds only the ancestors of the element currently being laid out.
struct UiSystem::LayoutPass {
    RuntimeRegistry& registry;
    std::unordered_map<StableEntityId, std::vector<StableEntityId>> children;
    std::unordered_set<StableEntityId> path;  // elements being laid out, against parent cycles
};

void UiSystem::prepare(RuntimeRegistry& registry, std::int32_t width, std::int32_t height,
                       std::array<float, 4> insets) {
    for (float& inset : insets) {
        inset = sanitized_inset(inset);
    }
    // A size of at least 1 also means the 0 that `clear` stores can never match here.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (!dirty && width == viewport_width && height == viewport_height && insets == safe_area_insets) {
        return;
    }
    viewport_width = width;
    viewport_height = height;
    safe_area_insets = insets;
    dirty = false;
    draw_commands.clear();
    interactive_elements.clear();
    // Elements that this pass does not reach, such as those under a skipped canvas, must not keep
    // a rectangle from an earlier pass.
    registry.registry.clear<UiComputedLayout>();

    LayoutPass pass{registry, {}, {}};
    for (StableEntityId id : registry.entity_ids()) {
        if (const auto parent = registry.parent(id)) {
            pass.children[*parent].push_back(id);
        }
    }
    // Siblings sort by `order`, with a missing UiLayout counting as 0, and ties fall back to the
    // id. The result therefore does not depend on the order in which the registry lists entities.
    for (auto& [parent, list] : pass.children) {
        const auto order_of = [&](StableEntityId child) {
            const UiLayout* layout = registry.try_get<UiLayout>(child);
            return layout ? layout->order : 0;
        };
        std::stable_sort(list.begin(), list.end(), [&](StableEntityId a, StableEntityId b) {
            const std::int32_t oa = order_of(a), ob = order_of(b);
            return oa != ob ? oa < ob : a < b;
        });
    }

    std::vector<std::pair<StableEntityId, std::int32_t>> canvases;
    registry.registry.view<const StableIdComponent, const UiCanvas>().each(
        [&](const StableIdComponent& stable, const UiCanvas& canvas) {
            canvases.emplace_back(stable.id, canvas.sorting_order);
        });
    // A higher sorting order is laid out later and so drawn on top. Equal orders are settled by id
    // to keep the stacking stable between rebuilds.
    std::sort(canvases.begin(), canvases.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });

    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    for (const auto& [canvas_id, sorting_order] : canvases) {
        const UiCanvas canvas = *registry.try_get<UiCanvas>(canvas_id);
        if (!canvas.canvas_enabled || (canvas.require_direct_touch && !direct_touch_available) ||
            (canvas.hide_when_gamepad_connected && gamepad_connected)) {
            continue;
        }
        // Keeps the divisions below away from zero and negative reference sizes.
        const float rw = canvas.reference_resolution[0] <= 1.0f ? 1.0f : canvas.reference_resolution[0];
        const float rh = canvas.reference_resolution[1] <= 1.0f ? 1.0f : canvas.reference_resolution[1];
        const float m = std::clamp(canvas.match_width_or_height, 0.0f, 1.0f);
        const float sx = std::max(w / rw, 0.0001f);
        const float sy = std::max(h / rh, 0.0001f);
        // Blends the two ratios in log space, so doubling on one axis and halving on the other
        // cancel out. With sx = 2, sy = 0.5 and m = 0.5 the logs are 1 and -1, giving a scale of
        // 1, where a plain average would give 1.25. The 0.0001 floor above keeps both logarithms
        // finite.
        const float scale = std::exp2((1.0f - m) * std::log2(sx) + m * std::log2(sy));
        const Rect whole{0.0f, 0.0f, w, h};
        // The safe area moves and shrinks the root rectangle, but the clip passed on is the whole
        // viewport, so content may still draw into the inset margins. For 1000 by 500 with insets
        // 40, 20, 40, 0 the root is at (40, 20) and measures 920 by 480.
        const Rect area = canvas.respect_safe_area
                              ? Rect{insets[0], insets[1], std::max(w - insets[0] - insets[2], 0.0f),
                                     std::max(h - insets[1] - insets[3], 0.0f)}
                              : whole;
        pass.path.clear();
        layout_element(pass, canvas_id, area, whole, scale, true, 0);
    }
    ++revision;
    // Must follow the walk, since stick feedback patches existing draw commands and those have
    // just been rebuilt.
    sync_all_stick_visuals(registry);
}

// Appends up to three commands for one element: visual, then image, then text. That push order is
// the stacking order, so text ends up over its own background.
void UiSystem::emit_commands(RuntimeRegistry& registry, StableEntityId element, const UiComputedLayout& layout) {
    const UiInteraction* interaction = registry.try_get<UiInteraction>(element);
    const RuntimeUiInteraction* state = registry.try_get<RuntimeUiInteraction>(element);
    UiDrawCommand base;
    base.entity = element;
    base.layout = layout;
    base.hovered = state && state->hovered;
    base.pressed = state && state->pressed;
    if (interaction) {
        base.hover_tint = interaction->hover_tint;
        base.pressed_tint = interaction->pressed_tint;
    }
    // Pressed wins over hovered. Without a UiInteraction the hover tint keeps its white default,
    // so multiplying by it changes nothing.
    Rgba tint{1.0f, 1.0f, 1.0f, 1.0f};
    if (interaction && base.pressed) {
        tint = base.pressed_tint;
    } else if (base.hovered) {
        tint = base.hover_tint;
    }

    if (const UiVisual* visual = registry.try_get<UiVisual>(element)) {
        UiDrawCommand command = base;
        command.kind = 0;
        command.color = times(visual->background_color, tint);
        command.color[3] *= visual->opacity;
        // The border takes its own opacity and is affected by neither the tint nor the visual's
        // `opacity`.
        command.border_color = {visual->border_color[0], visual->border_color[1], visual->border_color[2],
                                visual->border_opacity};
        command.border_width = visual->border_width * layout.scale;
        command.corner_radius = visual->corner_radius * layout.scale;
        draw_commands.push_back(std::move(command));
    }
    if (const UiImage* image = registry.try_get<UiImage>(element)) {
        UiDrawCommand command = base;
        command.kind = 1;
        command.color = times(image->tint, tint);
        command.asset_id = image->asset_id.value;
        command.fit = image->fit;
        draw_commands.push_back(std::move(command));
    }
    if (const UiText* text = registry.try_get<UiText>(element)) {
        UiDrawCommand command = base;
        command.kind = 2;
        command.color = times(text->color, tint);
        command.asset_id = text->font_asset_id.value;
        command.text = text->text;
        command.font_size = text->font_size * layout.scale;
        command.horizontal_align = text->horizontal_align;
        command.vertical_align = text->vertical_align;
        command.wrap = text->wrap;
        draw_commands.push_back(std::move(command));
    }
}

// Stores the element's rectangle, emits its commands, then places its children in three groups:
// those without a UiLayout, those in the flow, and the absolute ones. `order` therefore only ranks
// siblings within a group; an absolute child draws over its flow siblings whatever its order.
void UiSystem::layout_element(LayoutPass& pass, StableEntityId element, Rect rect, Rect clip, float s,
                              bool parent_visible, int depth) {
    if (depth > kMaxUiDepth || pass.path.contains(element)) {
        return;
    }
    pass.path.insert(element);
    // Removes the element from `path` on every return below. An entry left behind would make a
    // later visit to the same element look like a parent cycle.
    struct LeavePath {
        LayoutPass& pass;
        StableEntityId element;
        ~LeavePath() { pass.path.erase(element); }
    } leave{pass, element};

    RuntimeRegistry& registry = pass.registry;
    if (!registry.contains(element)) {
        return;
    }
    // Storages keep their addresses while other components are added, so
    // this pointer survives the layouts written below.
    const UiLayout* layout = registry.try_get<UiLayout>(element);
    const bool visible = parent_visible && registry.enabled_in_hierarchy(element) && (!layout || layout->visible);
    // Narrows the clip for descendants only; the element itself keeps the clip it was given.
    const Rect child_clip = layout && layout->clip_children ? intersect(rect, clip) : clip;

    UiComputedLayout computed;
    computed.rect = rect;
    computed.clip = clip;
    computed.scale = s;
    // Covers this element's own drawing and hit candidates. Children receive the plain `visible`
    // flag instead, so a zero-sized parent that does not clip can still show its children.
    computed.visible = visible && rect.width > 0.0f && rect.height > 0.0f && clip.width > 0.0f && clip.height > 0.0f;
    registry.registry.emplace_or_replace<UiComputedLayout>(*registry.entt_entity(element), computed);
    if (computed.visible) {
        emit_commands(registry, element, computed);
        if (const UiInteraction* interaction = registry.try_get<UiInteraction>(element);
            interaction && interaction->interaction_enabled) {
            // Filled in step with the draw list, so later entries lie on top of earlier ones.
            interactive_elements.push_back(element);
        }
    }

    const auto children = pass.children.find(element);
    if (children == pass.children.end() || children->second.empty()) {
        return;
    }
    // Without a UiLayout the element acts as an unpadded column that packs children at the start
    // and stretches them across.
    const std::uint32_t direction = layout ? layout->direction : 1;
    const std::uint32_t justify = layout ? layout->justify : kStart;
    const std::uint32_t align = layout ? layout->align : kLast;
    const float pl = layout ? std::max(layout->padding_left * s, 0.0f) : 0.0f;
    const float pt = layout ? std::max(layout->padding_top * s, 0.0f) : 0.0f;
    const float pr = layout ? std::max(layout->padding_right * s, 0.0f) : 0.0f;
    const float pb = layout ? std::max(layout->padding_bottom * s, 0.0f) : 0.0f;
    // Left in design pixels here; the scale is applied where the flow computes `g`.
    const float gap = layout ? layout->gap : 0.0f;

    const Rect content{rect.x + pl, rect.y + pt, std::max(rect.width - pl - pr, 0.0f),
                       std::max(rect.height - pt - pb, 0.0f)};
    const bool row = direction == kRow;
    const float main_space = row ? content.width : content.height;
    const float cross_space = row ? content.height : content.width;

    std::vector<Measured> flow;
    std::vector<Measured> absolute;
    // Copied: laying a child out never changes the parent links, but the
    // map's vectors are not ours to hold references into across recursion.
    const std::vector<StableEntityId> child_ids = children->second;
    for (StableEntityId child : child_ids) {
        if (!registry.contains(child)) {
            continue;
        }
        const UiLayout* child_layout = registry.try_get<UiLayout>(child);
        if (!child_layout) {
            // A child without a UiLayout fills the whole content box and takes no space from the
            // flow.
            layout_element(pass, child, content, child_clip, s, visible, depth + 1);
            continue;
        }
        Measured measured{child, child_layout};
        if (const UiText* text = registry.try_get<UiText>(child)) {
            const float f = std::max(s * text->font_size, 1.0f);
            // A rough width from the string's size, not from font metrics. At scale 2 and font
            // size 18, "Play" gives f = 36, a width of 36 * 0.62 * 4 = 89.28 and a height of 48.6.
            // Empty text still gets a width of f.
            measured.intrinsic_width = std::max(f * 0.62f * static_cast<float>(text->text.size()), f);
            measured.intrinsic_height = f * 1.35f;
        }
        (child_layout->position == kAbsolute ? absolute : flow).push_back(measured);
    }

    if (!flow.empty()) {
        const std::size_t n = flow.size();
        std::vector<float> main_sizes(n), cross_sizes(n);
        float g = std::max(s * gap, 0.0f);
        // The flow is not empty here, so n - 1 cannot wrap around.
        float total = g * static_cast<float>(n - 1);
        float grow_total = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            const UiLayout& l = *flow[i].layout;
            const float w = std::max(resolve_length(l.width, content.width, s, flow[i].intrinsic_width), 0.0f);
            const float h = std::max(resolve_length(l.height, content.height, s, flow[i].intrinsic_height), 0.0f);
            main_sizes[i] = row ? w : h;
            cross_sizes[i] = row ? h : w;
            const float lead_main = row ? l.margin_left : l.margin_top;
            const float trail_main = row ? l.margin_right : l.margin_bottom;
            total += main_sizes[i] + s * (lead_main + trail_main);
            grow_total += l.flex_grow;
        }
        // Only spare space is shared out; children that overflow are not shrunk. In a row 300
        // wide, children of 50 and 100 with a gap of 10 total 160, leaving 140 free.
        const float free = std::max(main_space - total, 0.0f);
        // Once anything grows, the free space is spent and this is zero or negative, so `justify`
        // has no effect.
        const float remaining = main_space - total - (grow_total > 0.0f ? free : 0.0f);
        float cursor = 0.0f;
        if (justify == kLast) {
            if (n > 1 && !(grow_total > 0.0f)) {
                // Space-between widens the gap. With the 140 left over above, g becomes 150 and
                // the second child starts at 50 + 150 = 200, ending exactly at 300. A single child
                // stays at the start.
                g += std::max(remaining / static_cast<float>(n - 1), 0.0f);
            }
        } else if (justify == kEnd) {
            cursor = std::max(remaining, 0.0f);
        } else if (justify == kCenter) {
            cursor = std::max(remaining * 0.5f, 0.0f);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const UiLayout& l = *flow[i].layout;
            float main_size = main_sizes[i];
            float cross_size = cross_sizes[i];
            if (l.flex_grow > 0.0f && grow_total > 0.0f) {
                // Shares follow the grow factors: 140 free with factors 1 and 3 adds 35 and 105,
                // so 50 and 100 become 85 and 205, which fill 300 together with the gap of 10.
                main_size += free * l.flex_grow / grow_total;
            }
            const float lead = s * (row ? l.margin_top : l.margin_left);
            const float trail = s * (row ? l.margin_bottom : l.margin_right);
            const UiLength& cross_length = row ? l.height : l.width;
            float cross_offset = lead;
            // Stretching applies only to an auto cross length, and it replaces the intrinsic text
            // size. A child with an explicit cross length stays at its leading margin.
            if (cross_length.unit == kUnitAuto && align == kLast) {
                cross_size = std::max(cross_space - lead - trail, 0.0f);
            } else if (align == kEnd) {
                cross_offset = std::max(cross_space - cross_size - trail, lead);
            } else if (align == kCenter) {
                // The leading margin is only a lower bound when centring: a size of 40 in a space
                // of 100 gives 30, unless the margin is larger.
                cross_offset = std::max((cross_space - cross_size) * 0.5f, lead);
            }
            // The leading margin is added before placing the child and the trailing one after it,
            // matching what was summed into `total`.
            cursor += s * (row ? l.margin_left : l.margin_top);
            const Rect child_rect = row ? Rect{content.x + cursor, content.y + cross_offset, main_size, cross_size}
                                        : Rect{content.x + cross_offset, content.y + cursor, cross_size, main_size};
            layout_element(pass, flow[i].id, child_rect, child_clip, s, visible, depth + 1);
            cursor += g + s * (row ? l.margin_right : l.margin_bottom) + main_size;
        }
    }

    // Absolute children are placed against the content box, inside the padding. They ignore
    // margins and do not affect the flow.
    for (const Measured& child : absolute) {
        const UiLayout& l = *child.layout;
        const float cx = content.x, cy = content.y, cw = content.width, ch = content.height;
        const float left = std::max(resolve_length(l.left, cw, s, 0.0f), 0.0f);
        const float right = std::max(resolve_length(l.right, cw, s, 0.0f), 0.0f);
        const float top = std::max(resolve_length(l.top, ch, s, 0.0f), 0.0f);
        const float bottom = std::max(resolve_length(l.bottom, ch, s, 0.0f), 0.0f);
        const bool left_set = l.left.unit != kUnitAuto, right_set = l.right.unit != kUnitAuto;
        const bool top_set = l.top.unit != kUnitAuto, bottom_set = l.bottom.unit != kUnitAuto;
        // An auto width spans the gap between the edges when both are set, otherwise uses the text
        // estimate, otherwise the full content width. Height follows the same steps.
        const float auto_width = left_set && right_set       ? std::max(cw - left - right, 0.0f)
                                 : child.intrinsic_width > 0 ? child.intrinsic_width
                                                             : cw;
        const float auto_height = top_set && bottom_set       ? std::max(ch - top - bottom, 0.0f)
                                  : child.intrinsic_height > 0 ? child.intrinsic_height
                                                               : ch;
        const float width = std::max(resolve_length(l.width, cw, s, auto_width), 0.0f);
        const float height = std::max(resolve_length(l.height, ch, s, auto_height), 0.0f);
        // The right edge anchors the child only when left is auto: with cx = 0, cw = 400, right =
        // 20 and width = 100, x is 280. If both edges are set along with an explicit width, left
        // wins.
        const float x = !left_set && right_set ? cx + cw - right - width : cx + left;
        const float y = !top_set && bottom_set ? cy + ch - bottom - height : cy + top;
        layout_element(pass, child.id, Rect{x, y, width, height}, child_clip, s, visible, depth + 1);
    }
}

// Input capabilities such as `gamepad_connected` are kept, as they do not belong to the registry's
// contents. `revision` is advanced rather than reset, so a renderer comparing it notices that the
// draw list is now empty.
void UiSystem::clear(RuntimeRegistry& registry) {
    registry.registry.clear<UiComputedLayout>();
    registry.registry.clear<RuntimeUiInteraction>();
    draw_commands.clear();
    interactive_elements.clear();
    pending_actions.clear();
    pointer_captures.clear();
    pointer_hovers.clear();
    pointer_sticks.clear();
    clear_gameplay_one_shots();
    dirty = true;
    viewport_width = 0;
    viewport_height = 0;
    safe_area_insets = {0.0f, 0.0f, 0.0f, 0.0f};
    ++revision;
}

// Looks only for the presence of canvases, so one that `prepare` would skip, such as a disabled
// canvas, still counts.
bool UiSystem::has_canvas(const RuntimeRegistry& registry) const {
    const auto* canvases = registry.registry.find_storage<UiCanvas>();
    return canvases && !canvases->empty();
}

}  // namespace tovel
