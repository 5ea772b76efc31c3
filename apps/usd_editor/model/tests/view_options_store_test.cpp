// The panes and viewport view options: their starting values, a signal only
// for a changed value, and the same values through the Qt properties the
// window binds to.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/stores/view_options_store.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

struct OptionCase {
    const char* property;
    bool initial;
    bool (EditorViewOptionsStore::*get)() const;
    void (EditorViewOptionsStore::*set)(bool);
};

TEST(EditorViewOptionsStore, StartValuesChangesAndProperties) {
    qtTestApplication();
    const std::vector<OptionCase> cases = {
        {"showHierarchyPane", true, &EditorViewOptionsStore::showHierarchyPane,
         &EditorViewOptionsStore::setShowHierarchyPane},
        {"showInspectorPane", true, &EditorViewOptionsStore::showInspectorPane,
         &EditorViewOptionsStore::setShowInspectorPane},
        {"showProjectPane", true, &EditorViewOptionsStore::showProjectPane, &EditorViewOptionsStore::setShowProjectPane},
        {"viewportFocusMode", false, &EditorViewOptionsStore::viewportFocusMode,
         &EditorViewOptionsStore::setViewportFocusMode},
        {"showRigidBodyShapes", false, &EditorViewOptionsStore::showRigidBodyShapes,
         &EditorViewOptionsStore::setShowRigidBodyShapes},
        {"showViewportGrid", false, &EditorViewOptionsStore::showViewportGrid,
         &EditorViewOptionsStore::setShowViewportGrid},
        {"showViewportComments", true, &EditorViewOptionsStore::showViewportComments,
         &EditorViewOptionsStore::setShowViewportComments},
    };
    for (const auto& c : cases) {
        EditorViewOptionsStore options;
        QSignalSpy changed(&options, &EditorViewOptionsStore::viewOptionsChanged);
        EXPECT_EQ((options.*c.get)(), c.initial) << c.property;
        EXPECT_EQ(options.property(c.property).toBool(), c.initial) << c.property;
        (options.*c.set)(c.initial);  // unchanged: nothing to redraw
        EXPECT_EQ(changed.count(), 0) << c.property;
        (options.*c.set)(!c.initial);
        EXPECT_EQ(changed.count(), 1) << c.property;
        EXPECT_EQ((options.*c.get)(), !c.initial) << c.property;
        // Each option is its own field.
        for (const auto& other : cases) {
            if (other.property != c.property) {
                EXPECT_EQ((options.*other.get)(), other.initial) << other.property;
            }
        }
        // Written through the property, as a binding writes it.
        EXPECT_TRUE(options.setProperty(c.property, c.initial)) << c.property;
        EXPECT_EQ((options.*c.get)(), c.initial) << c.property;
        EXPECT_EQ(changed.count(), 2) << c.property;
    }
}

}  // namespace
}  // namespace tovel::editor
