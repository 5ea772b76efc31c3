/*
 * Builds UI scenes for tests from authored components and reads back what the UI system made of
 * them. Components are handed to the registry as records, then prepare() runs the layout, and the
 * accessors read its results.
 */
#pragma once

// A small UI scene builder: a canvas whose design size equals the viewport
// (scale 1 unless a test says otherwise) and elements under it.

#include "engine/world/tests/world_test_support.hpp"
#include "engine/world/ui_system.hpp"

#include <gtest/gtest.h>

namespace tovel::test {

// Unit 1 is design pixels, which follow the canvas scale; unit 2 is a percentage of the parent's
// content box.
inline UiLength px(float value) { return {value, 1}; }
inline UiLength percent(float value) { return {value, 2}; }

inline UiLayout sized(float width, float height) {
    UiLayout layout;
    layout.width = px(width);
    layout.height = px(height);
    return layout;
}

// With a match of 0 the scale is viewport width over reference width and ignores the height.
// Safe-area handling is off, so insets do not move the canvas unless a test turns it on.
inline UiCanvas canvas_of(float width, float height) {
    UiCanvas canvas;
    canvas.reference_resolution = {width, height};
    canvas.match_width_or_height = 0.0f;
    canvas.respect_safe_area = false;
    return canvas;
}

struct UiScene {
    RuntimeRegistry reg;
    UiSystem ui;

    void canvas(std::uint64_t entity, const UiCanvas& canvas, std::optional<UiLayout> layout = std::nullopt) {
        reg.set_component(id(entity), record_of(canvas));
        if (layout) {
            reg.set_component(id(entity), record_of(*layout));
        }
    }
    // Without a layout the entity gets only its parent link.
    void element(std::uint64_t entity, std::uint64_t parent, std::optional<UiLayout> layout = std::nullopt) {
        reg.set_parent(id(entity), id(parent));
        if (layout) {
            reg.set_component(id(entity), record_of(*layout));
        }
    }
    template <class Component>
    void add(std::uint64_t entity, const Component& component) {
        reg.set_component(id(entity), record_of(component));
    }
    // The rectangle is relative to the parent, since position 1 takes the element out of the flow.
    // The mid-grey background leaves room for the hover tint, 0.5 * 1.08 = 0.54, without reaching
    // 1.
    void button(std::uint64_t entity, std::uint64_t parent, Rect at, std::string action, bool focusable = true) {
        UiLayout layout = sized(at.width, at.height);
        layout.position = 1;
        layout.left = px(at.x);
        layout.top = px(at.y);
        element(entity, parent, layout);
        UiInteraction interaction;
        interaction.action = std::move(action);
        interaction.focusable = focusable;
        add(entity, interaction);
        UiVisual visual;
        visual.background_color = {0.5f, 0.5f, 0.5f, 1.0f};
        add(entity, visual);
    }
    void prepare(std::int32_t width = 100, std::int32_t height = 100, std::array<float, 4> insets = {}) {
        ui.prepare(reg, width, height, insets);
    }
    // Null means the last layout pass did not reach the entity, which tests use as a result in
    // itself.
    [[nodiscard]] const UiComputedLayout* layout(std::uint64_t entity) const {
        return reg.try_get<UiComputedLayout>(id(entity));
    }
    [[nodiscard]] Rect rect(std::uint64_t entity) const {
        const UiComputedLayout* computed = layout(entity);
        // An ASSERT macro needs a void function, so this records the failure and returns a
        // rectangle of -1 values instead of dereferencing null.
        EXPECT_NE(computed, nullptr) << "entity " << entity << " was not laid out";
        return computed ? computed->rect : Rect{-1, -1, -1, -1};
    }
    // One entry per command in drawing order, so an entity with several commands appears several
    // times.
    [[nodiscard]] std::vector<std::uint64_t> drawn_entities() const {
        std::vector<std::uint64_t> out;
        for (const UiDrawCommand& command : ui.draw_commands) {
            out.push_back(command.entity.value);
        }
        return out;
    }
};

}  // namespace tovel::test
