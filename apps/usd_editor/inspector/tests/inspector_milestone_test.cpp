// The inspector column of the real editor window against the real project
// server serving a copy of the Garden sample, with the real stage inspector
// and edit helper: every step goes through the column's widgets and is
// checked in the layers the server saved.

#include <algorithm>
#include <fstream>
#include <set>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSlider>
#include <QTimer>

#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/app/tests/writing_window_fixture.hpp"
#include "apps/usd_editor/inspector/attributes_section.hpp"
#include "apps/usd_editor/inspector/component_card.hpp"
#include "apps/usd_editor/inspector/inspector_pane.hpp"
#include "apps/usd_editor/inspector/property_row.hpp"
#include "apps/usd_editor/inspector/tests/slider_points.hpp"
#include "apps/usd_editor/inspector/retained_numeric_control.hpp"
#include "apps/usd_editor/inspector/world_settings_section.hpp"
#include "apps/usd_editor/viewport/runtime_viewport_host_view.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

class InspectorMilestone : public WritingWindowFixture {
protected:
    void SetUp() override {
        WritingWindowFixture::SetUp();
        QObject::connect(&model_->session().viewport(), &ViewportControlsState::controlsChanged, [this] {
            for (const EditorViewportPropertyPreview& preview : model_->session().viewport().controls().propertyPreviews) {
                previews_.push_back(preview.propertyName + "=" + preview.value);
            }
        });
    }
    // An open viewport takes previews as its own lines; one not open yet
    // finds them in the controls (watched above).
    void watchViewportPreviewLines() {
        auto* host = dynamic_cast<RuntimeViewportHostView*>(model_->session().runtimeViewportHost().hostView());
        ASSERT_NE(host, nullptr);
        QObject::connect(host, &RuntimeViewportHostView::lineSent, host, [this](const QString& line) {
            const QStringList fields = line.split('|');
            if (fields.size() >= 5 && fields[0] == "property-preview") {
                previews_.push_back((fields[3] + "=" + fields[4]).toStdString());
            }
        });
    }
    InspectorPane& pane() { return window_->inspectorPane(); }
    ::testing::AssertionResult settled() { return settledWithoutFailure(); }
    std::string layerText(const std::string& name) const {
        flushProjectFiles();
        std::ifstream in(project_ / "Scenes" / name);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // Selects as a hierarchy click does and waits for the column to show it.
    void selectAndShow(const std::string& path) {
        model_->select(std::vector<std::string>{path}, false);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                pane().refreshNow();
                return pane().subtitle()->text().toStdString() == path && !pane().showsCentredMessage();
            },
            kChildWaitCap));
    }
    // The component order of a prim as the model last read it.
    std::vector<std::string> componentOrder(const std::string& path) {
        std::vector<std::string> types;
        if (const UsdPrimDetail* prim = model_->prim(path)) {
            for (const UsdComponent& component : prim->components) types.push_back(component.type);
        }
        return types;
    }

    std::vector<std::string> previews_;
};

TEST_F(InspectorMilestone, SunIntensityWorldOcclusionSpinnerOrderAndAnOverrideRemoval) {
    window_->resize(1400, 900);
    showAndLoad();
    watchViewportPreviewLines();

    // The Sun: drag its intensity from 3 to 5 on the slider.
    selectAndShow("/World/Sun");
    ComponentCard* light = pane().card("Light");
    ASSERT_NE(light, nullptr);
    PropertyRow* intensity = light->row("intensity");
    ASSERT_NE(intensity, nullptr);
    ASSERT_EQ(intensity->editorKind(), PropertyEditorKind::numberWithSlider);
    RetainedNumericControlView& control = *intensity->numericControls().front();
    EXPECT_EQ(parseStrictNumber(control.field()->text().toStdString()), 3.0);
    QSlider& slider = *control.slider();
    ASSERT_TRUE(slider.isVisible());
    saveEditorScreenshot(*window_, "prim-inspector-sun.png");

    const long setsBefore = count("Pending property edit") + count("Queued property edit");
    const QPoint start = sliderHandleCenter(slider, slider.value());
    QTest::mousePress(&slider, Qt::LeftButton, {}, start);
    ASSERT_TRUE(control.trackingSlider());
    // Intensity runs 0..20 by 0.05: position 100 is 5.
    for (int position : {70, 85, 100}) {
        QTest::mouseMove(&slider, sliderHandleCenter(slider, position));
        QCoreApplication::processEvents();
    }
    const int reached = slider.value();
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, sliderHandleCenter(slider, 100));
    ASSERT_FALSE(control.trackingSlider());
    const std::string committed = control.field()->text().toStdString();
    EXPECT_NE(committed, "3");
    EXPECT_GT(reached, 60);
    // The slider is narrower than its 400 positions: the drag lands near 5,
    // and the field commits exactly the position it reached.
    const std::optional<double> committedNumber = parseStrictNumber(committed);
    ASSERT_TRUE(committedNumber.has_value()) << committed;
    EXPECT_DOUBLE_EQ(*committedNumber, reached * 0.05);
    EXPECT_TRUE(std::any_of(previews_.begin(), previews_.end(),
                            [](const std::string& preview) { return preview.rfind("intensity=", 0) == 0; }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(count("Pending property edit") + count("Queued property edit") - setsBefore, 1);
    EXPECT_NE(allLayers().find("intensity = " + committed), std::string::npos) << committed;

    // /World: tick ambient occlusion; the strength row shows 1.65.
    selectAndShow("/World");
    WorldSettingsSection* world = pane().worldSettings();
    ASSERT_TRUE(world->isVisible());
    ASSERT_FALSE(world->ambientOcclusionBox()->isChecked());
    EXPECT_FALSE(world->strengthRow()->isVisible());
    QTest::mouseClick(world->ambientOcclusionBox(), Qt::LeftButton, {},
                      QPoint(6, world->ambientOcclusionBox()->height() / 2));
    pane().refreshNow();
    EXPECT_TRUE(world->strengthRow()->isVisible());
    EXPECT_EQ(world->strengthControl()->field()->text(), "1.65");
    // The row just shown is laid out on the next turn (its slider with it).
    QCoreApplication::processEvents();
    saveEditorScreenshot(*window_, "prim-inspector-world.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("Pending world setting") + count("Queued world setting") > 0; },
                                kChildWaitCap));
    ASSERT_TRUE(settled());
    EXPECT_NE(allLayers().find("tovel:ambientOcclusionEnabled = 1"), std::string::npos);

    // The Crate: "Light" from the add menu.
    selectAndShow("/World/Crate");
    QToolButton& add = *pane().addComponentButton();
    ASSERT_TRUE(add.isEnabled());
    QAction* addLight = nullptr;
    for (QAction* action : add.menu()->actions()) {
        if (action->text() == "Light") addLight = action;
    }
    ASSERT_NE(addLight, nullptr);
    addLight->trigger();
    // Shown at once, before the helper answers.
    pane().refreshNow();
    EXPECT_NE(pane().card("Light"), nullptr);
    ASSERT_TRUE(settled());
    // Written as an override of the Crate in the active layer.
    const std::string afterAdd = layerText("Lighting.usda");
    const std::size_t crate = afterAdd.find("over \"Crate\"");
    ASSERT_NE(crate, std::string::npos) << afterAdd;
    EXPECT_NE(afterAdd.find("tovel:componentType = \"Light\"", crate), std::string::npos) << afterAdd;

    // The Spinner: its Script card dropped on the upper half of RenderShape's header.
    selectAndShow("/World/Spinner");
    const std::vector<std::string> before = componentOrder("/World/Spinner");
    const auto at = [](const std::vector<std::string>& types, const std::string& type) {
        return std::find(types.begin(), types.end(), type) - types.begin();
    };
    ASSERT_LT(at(before, "RenderShape"), at(before, "Script"));
    ComponentCard* shape = pane().card("RenderShape");
    ASSERT_NE(shape, nullptr);
    pane().viewState().draggedComponentType = "Script";  // what the Script header's drag start records
    QMimeData mime;
    mime.setText("Script");
    QDragEnterEvent enter(QPoint(20, 5), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(shape->header(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 5), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(shape->header(), &drop);
    EXPECT_FALSE(pane().viewState().draggedComponentType);
    ASSERT_TRUE(settled());
    // The cards follow as soon as the helper accepts the order, not at the
    // stage read that comes later.
    pane().refreshNow();
    std::vector<std::string> shown;
    for (const ComponentCard* each : pane().cards()) shown.push_back(each->componentType());
    EXPECT_LT(at(shown, "Script"), at(shown, "RenderShape"));
    // The helper writes the new order into the active layer.
    const std::string lighting = layerText("Lighting.usda");
    EXPECT_NE(lighting.find("reorder nameChildren = [\"Script\", \"RenderShape\"]"), std::string::npos) << lighting;

    // An override: the Spinner's position, authored in Main.usda. The row
    // offers "Remove override" only once that layer is the active one.
    QTest::mouseClick(pane().attributes()->header(), Qt::LeftButton);
    pane().refreshNow();
    AttributeRow* row = pane().attributes()->attributeRow("xformOp:translate");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->attribute().overridden);
    const std::string mainLayer = row->attribute().overrideLayer;
    ASSERT_NE(mainLayer.find("Main.usda"), std::string::npos);
    EXPECT_FALSE(row->offersRemoveOverride());
    ASSERT_TRUE(model_->activateLayerForOverride(mainLayer));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->activeLayerIdentifier() == mainLayer; }, kChildWaitCap));
    ASSERT_TRUE(settled());
    pane().refreshNow();
    row = pane().attributes()->attributeRow("xformOp:translate");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->offersRemoveOverride());
    saveEditorScreenshot(*window_, "prim-inspector-attributes.png");
    ASSERT_NE(layerText("Main.usda").find("xformOp:translate = (1.5, 0.75, 0)"), std::string::npos);
    // The row's context menu, as a right click opens it.
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(widget);
            if (!menu || !menu->isVisible()) continue;
            for (QAction* action : menu->actions()) {
                if (action->text() == "Remove override") action->trigger();
            }
            menu->close();
        }
    });
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), row->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(row, &rightClick);
    ASSERT_TRUE(settled());
    EXPECT_EQ(layerText("Main.usda").find("xformOp:translate = (1.5, 0.75, 0)"), std::string::npos)
        << layerText("Main.usda");
}

}  // namespace
}  // namespace tovel::editor
