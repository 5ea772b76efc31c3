// Materials in the real editor window against the real project server
// serving a copy of the Garden sample, with the real stage inspector and
// edit helper: two materials created in a row, the Ground rebound through
// its material pointer's picker, the Checker's roughness released on the
// slider and a texture it did not read dropped on its base colour map, each
// checked in the layers the server saved; and a texture pointer's picker
// showing the project image's picture as the server serves it.

#include <algorithm>
#include <filesystem>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

#include "apps/usd_editor/app/tests/writing_window_fixture.hpp"
#include "apps/usd_editor/asset_browser/views/project_asset_previews.hpp"
#include "apps/usd_editor/inspector/asset_inspector_page.hpp"
#include "apps/usd_editor/inspector/asset_picker_list.hpp"
#include "apps/usd_editor/inspector/asset_picker_popover.hpp"
#include "apps/usd_editor/inspector/asset_reference_field.hpp"
#include "apps/usd_editor/inspector/component_card.hpp"
#include "apps/usd_editor/inspector/inspector_pane.hpp"
#include "apps/usd_editor/inspector/material_asset_inspector.hpp"
#include "apps/usd_editor/inspector/material_texture_slot.hpp"
#include "apps/usd_editor/inspector/property_row.hpp"
#include "apps/usd_editor/inspector/retained_numeric_control.hpp"
#include "apps/usd_editor/inspector/tests/slider_points.hpp"
#include "apps/usd_editor/model/previews/asset_preview_image_source.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

class MaterialMilestone : public WritingWindowFixture {
protected:
    // A second image, which the Checker's network does not read yet, so
    // that the base colour map's write shows in the saved layer.
    void prepareProject() override {
        fs::copy_file(project_ / "Textures" / "checker.png", project_ / "Textures" / "tiles.png");
    }
    InspectorPane& pane() { return window_->inspectorPane(); }
    bool stageHasAsset(const std::string& path) const {
        const auto& assets = model_->stage().assets;
        return std::any_of(assets.begin(), assets.end(), [&](const UsdAsset& asset) { return asset.path == path; });
    }
    // Refreshes until the stage read after the edits lists what they made.
    ::testing::AssertionResult refreshedUntil(const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 5 && !done(); ++attempt) {
            QSignalSpy applied(model_.get(), &EditorModel::stageApplied);
            model_->refresh(true);
            if (!applied.wait(kChildWaitCap)) break;
        }
        return done() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << model_->status();
    }
    // A texture pointer's picker over the project, open at the pane.
    std::unique_ptr<AssetPickerPopover> openTexturePicker() {
        UsdComponent component;
        component.type = "Decal";
        ComponentProperty property;
        property.name = "image";
        property.kind = "asset:texture";
        component.properties.push_back(property);
        auto popover = std::make_unique<AssetPickerPopover>(*model_, AssetPickerState::nearest(&pane()), component,
                                                            property, "texture", &pane());
        popover->show();
        return popover;
    }
    // The row listing `path`, once the project's files (which may come
    // after the stage) are listed; -1 when they never are.
    static int listedRow(const AssetPickerList& list, const QString& path) {
        int row = -1;
        const bool listed = QTest::qWaitFor(
            [&] {
                for (int index = 0; index < list.model().rowCount(); ++index) {
                    if (list.model().entries()[static_cast<std::size_t>(index)].subtitle == path) row = index;
                }
                return row >= 0;
            },
            kChildWaitCap);
        if (!listed) {
            std::string all;
            for (const AssetPickerEntry& entry : list.model().entries()) all += entry.subtitle.toStdString() + " | ";
            ADD_FAILURE() << path.toStdString() << " not listed among: " << all;
        }
        return row;
    }
    // Draws the row (which asks for its picture) and returns the project
    // pane's preview of the file it shows; none when it asks for no picture.
    const AssetPreviewImageView* drawnPreview(const AssetPickerPopover& popover, int row) {
        const AssetPickerList& list = *popover.list();
        list.model().data(list.model().index(row), Qt::DecorationRole);
        const AssetPickerPreview* preview = list.model().preview(row);
        const auto* project = preview ? std::get_if<ProjectAssetPickerPreview>(preview) : nullptr;
        const AssetPreviewImageView* view = project ? popover.projectPreviews().imageView(project->asset.path) : nullptr;
        if (view == nullptr || !view->fields().previewEnabled) {
            ADD_FAILURE() << "row " << row << " asks for no picture";
            return nullptr;
        }
        EXPECT_EQ(view->fields().systemName, "photo");
        return view;
    }
    MaterialAssetInspector& showMaterial(const std::string& path) {
        model_->selectProjectAsset(ProjectAssetSelectionKind::material, path);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                pane().refreshNow();
                return pane().showsAssetPage() && pane().assetPage()->materialInspector()->asset().path == path;
            },
            kChildWaitCap));
        return *pane().assetPage()->materialInspector();
    }
};

TEST_F(MaterialMilestone, TwoMaterialsTheGroundRebindTheCheckerRoughnessAndATextureDrop) {
    window_->resize(1400, 900);
    showAndLoad();
    ASSERT_TRUE(refreshedUntil([&] { return stageHasAsset("/World/Looks/Checker"); }));

    // Two materials in a row, before the stage lists the first.
    EXPECT_EQ(model_->createMaterialAsset(), "/World/TovelAssets/Material");
    EXPECT_EQ(model_->createMaterialAsset(), "/World/TovelAssets/Material2");
    ASSERT_TRUE(settledWithoutFailure());
    ASSERT_TRUE(refreshedUntil([&] {
        return stageHasAsset("/World/TovelAssets/Material") && stageHasAsset("/World/TovelAssets/Material2");
    }));
    // Each creation reports itself once accepted, not the helper's generic reply.
    EXPECT_EQ(count("Created Material"), 1);
    EXPECT_EQ(count("Created Material2"), 1);

    // The Ground rebound to Material2 through its material pointer's picker.
    model_->select(std::vector<std::string>{"/World/Ground"}, false);
    ComponentCard* binding = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pane().refreshNow();
            binding = pane().card("MaterialBinding");
            return binding && binding->row("material");
        },
        kChildWaitCap));
    AssetReferenceField& pointer = *binding->row("material")->assetPointerField();
    QTest::mouseClick(pointer.pickButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pointer.popup() != nullptr; }, kChildWaitCap));
    auto* popover = pointer.popup()->findChild<AssetPickerPopover*>();
    ASSERT_NE(popover, nullptr);
    const long setsBefore = count("Pending property edit") + count("Queued property edit");
    ASSERT_TRUE(popover->list()->pick("Material2"));
    // The pick commits after the property's short deferral.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return count("Pending property edit") + count("Queued property edit") > setsBefore; }, kChildWaitCap));
    ASSERT_TRUE(settledWithoutFailure());
    EXPECT_NE(allLayers().find("</World/TovelAssets/Material2>"), std::string::npos);

    // The Checker's roughness released at 0.25 on its slider.
    MaterialAssetInspector& checker = showMaterial("/World/Looks/Checker");
    QSlider& slider = *checker.roughness()->slider();
    ASSERT_EQ(slider.maximum(), 100);
    QTest::mousePress(&slider, Qt::LeftButton, {}, sliderHandleCenter(slider, slider.value()));
    for (int position : {40, 30, 25}) {
        QTest::mouseMove(&slider, sliderHandleCenter(slider, position));
        QCoreApplication::processEvents();
    }
    // A narrow slider has more positions than pixels: the pointer walks
    // along the groove to the first position at or past 0.25, then the
    // arrow keys step the held knob onto it.
    QPoint at = sliderHandleCenter(slider, 25);
    for (int x = 0; x < slider.width() && slider.value() < 25; ++x) {
        at = QPoint(x, at.y());
        QTest::mouseMove(&slider, at);
        QCoreApplication::processEvents();
    }
    for (int step = 0; step < 5 && slider.value() > 25; ++step) QTest::keyClick(&slider, Qt::Key_Left);
    QCoreApplication::processEvents();
    ASSERT_EQ(slider.value(), 25);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, at);
    ASSERT_TRUE(settledWithoutFailure());
    EXPECT_EQ(count("Pending material edit") + count("Queued material edit"), 1);
    const std::string afterRoughness = allLayers();
    const auto checkerAt = afterRoughness.find("def Material \"Checker\"");
    EXPECT_NE(afterRoughness.find("tovel:roughness = 0.25"), std::string::npos)
        << checker.roughness()->field()->text().toStdString() << "\n" << afterRoughness.substr(checkerAt == std::string::npos ? 0 : checkerAt, 900);

    // A project texture the Checker does not read yet dropped on its base
    // colour map: registered in the scene, and the slot and its network
    // read the file in the saved layer.
    MaterialTextureSlot& slot = *showMaterial("/World/Looks/Checker").textureSlot("baseColorTexture");
    QMimeData mime;
    mime.setText(QStringLiteral("tovel-project-asset:Textures/tiles.png"));
    QDragEnterEvent enter(QPoint(20, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&slot, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&slot, &drop);
    ASSERT_TRUE(settledWithoutFailure());
    EXPECT_EQ(count("Pending material image") + count("Queued material image"), 1);
    EXPECT_EQ(count("Already up to date"), 0) << [&] {
        std::string all;
        for (const std::string& each : statuses_) all += each + " | ";
        return all;
    }();
    ASSERT_TRUE(refreshedUntil([&] { return stageHasAsset("/World/TovelAssets/tiles"); }));
    const std::string afterDrop = allLayers();
    EXPECT_NE(afterDrop.find("tovel:assetType = \"texture\""), std::string::npos);
    EXPECT_NE(afterDrop.find("tovel:baseColorTexture = @../Textures/tiles.png@"), std::string::npos) << afterDrop;
    EXPECT_NE(afterDrop.find("inputs:file = @../Textures/tiles.png@"), std::string::npos) << afterDrop;
    // (The composed Checker still reads checker.png: the sample's root
    // layer, stronger than the active Lighting layer the edit went to,
    // connects its own surface.)
}

// Hosted: the server renders the pictures of the project's files.
TEST_F(MaterialMilestone, ATexturePointersPickerShowsTheProjectImagesPicture) {
    reopen(hostedConfiguration());
    showAndLoad();
    const std::unique_ptr<AssetPickerPopover> popover = openTexturePicker();
    AssetPickerList& list = *popover->list();
    const int row = listedRow(list, "Textures/checker.png");
    ASSERT_GE(row, 0);
    // Drawing the row asks for its picture; the server serves the file.
    const AssetPreviewImageView* preview = drawnPreview(*popover, row);
    ASSERT_NE(preview, nullptr);
    const AssetPreviewImageState& state = preview->state();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.image().has_value() || state.unavailable(); }, kChildWaitCap));
    ASSERT_TRUE(state.image().has_value());
    EXPECT_GT(state.image()->width(), 0);
    // The row now draws the picture without asking again.
    const std::string asked = preview->requestedIdentity();
    const QIcon icon = list.model().data(list.model().index(row), Qt::DecorationRole).value<QIcon>();
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(preview->display(), AssetPreviewDisplay::image);
    EXPECT_EQ(preview->requestedIdentity(), asked);
}

// Opened from a folder: no server makes pictures, so the row's preview ends
// as unavailable the moment it is drawn and the row keeps its symbol.
TEST_F(MaterialMilestone, ALocalProjectsPickerRowEndsUnavailableWithItsSymbol) {
    showAndLoad();
    ASSERT_TRUE(model_->configuration().projectServerURL.empty());
    const std::unique_ptr<AssetPickerPopover> popover = openTexturePicker();
    AssetPickerList& list = *popover->list();
    const int row = listedRow(list, "Textures/checker.png");
    ASSERT_GE(row, 0);
    const AssetPreviewImageView* preview = drawnPreview(*popover, row);
    ASSERT_NE(preview, nullptr);
    const AssetPreviewImageState& state = preview->state();
    EXPECT_TRUE(state.unavailable());
    EXPECT_FALSE(state.pending());
    EXPECT_FALSE(state.image().has_value());
    // Drawn again: still the symbol, and nothing asked again.
    const std::string asked = preview->requestedIdentity();
    EXPECT_FALSE(list.model().data(list.model().index(row), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(preview->display(), AssetPreviewDisplay::symbol);
    EXPECT_EQ(preview->requestedIdentity(), asked);
}

}  // namespace
}  // namespace tovel::editor
