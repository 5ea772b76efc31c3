#include "apps/usd_editor/app/focus/focus_scene_picker.hpp"

#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "apps/usd_editor/app/toolbar/selection_menu.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

FocusScenePicker::FocusScenePicker(ContentView& view, QWidget* parent)
    : QFrame(parent, Qt::Popup), view_(view) {
    setObjectName(QStringLiteral("focusScenePicker"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFixedWidth(280);
    setMaximumHeight(380);
}

void FocusScenePicker::rebuild() {
    auto* outer = static_cast<QVBoxLayout*>(layout());
    while (QLayoutItem* item = outer->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(6, 6, 6, 6);
    rows->setSpacing(1);
    const std::vector<ProjectAssetItem> scenes = view_.focusSceneAssets();
    if (scenes.empty()) {
        auto* empty = new QLabel(QStringLiteral("No USD scenes in this project"), list);
        empty->setObjectName(QStringLiteral("noScenes"));
        empty->setTextFormat(Qt::PlainText);
        empty->setContentsMargins(8, 8, 8, 8);
        empty->setForegroundRole(QPalette::PlaceholderText);
        rows->addWidget(empty);
    }
    for (const ProjectAssetItem& scene : scenes) {
        const bool current = view_.focusSceneIsCurrent(scene);
        QWidget* row = selectionMenuLabel(QString::fromStdString(scene.name), QStringLiteral("cube.transparent"),
                                          current, list);
        row->setObjectName(QStringLiteral("sceneRow"));
        row->setAccessibleName(QString::fromStdString(scene.name));
        row->setAccessibleDescription(current ? QStringLiteral("Selected") : QString());
        row->setContentsMargins(8, 4, 8, 4);
        row->setCursor(Qt::PointingHandCursor);
        connect(static_cast<SelectionRow*>(row), &SelectionRow::clicked, this, [this, scene] {
            hide();
            view_.chooseFocusScene(scene);
        });
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll);
}

void FocusScenePicker::popUpBelow(QWidget& anchor) {
    rebuild();
    view_.setFocusScenePickerPresented(true);
    adjustSize();
    move(anchor.mapToGlobal(QPoint(0, anchor.height())));
    show();
}

void FocusScenePicker::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    view_.setFocusScenePickerPresented(false);
}

}  // namespace tovel::editor
