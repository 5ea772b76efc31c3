/*
 * Keeps a row of tool buttons in step with the simulation store: a published snapshot empties the
 * layout and fills it again from the state read at that moment. Clicks go to the simulation
 * commands, and the control keeps no copy of the state itself.
 */
#include "apps/usd_editor/app/toolbar/simulation_play_control.hpp"

#include <QHBoxLayout>
#include <QToolButton>

#include "apps/usd_editor/app/toolbar/simulation_commands.hpp"
#include "apps/usd_editor/app/toolbar/symbols.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

// The model, the store and the edit hooks are held by reference and must outlive this widget. The
// closing rebuild() fills the row the first time, since the connection reacts only to later
// changes.
EditorSimulationPlayControl::EditorSimulationPlayControl(EditorModel& model,
                                                         EditorSimulationPresentationState& simulation,
                                                         bool expandedHitTargets, const EditQueueHooks& editQueue,
                                                         QWidget* parent)
    : QWidget(parent), model_(model), simulation_(simulation), expandedHitTargets_(expandedHitTargets),
      editQueue_(editQueue) {
    setObjectName(QStringLiteral("simulationPlayControl"));
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);
    layout_->setAlignment(Qt::AlignVCenter);
    connect(&simulation_, &EditorSimulationPresentationState::snapshotChanged, this, [this] { rebuild(); });
    rebuild();
}

// Walks the layout, not the child widgets, because replaced buttons remain children until their
// deferred deletion runs.
QList<QToolButton*> EditorSimulationPlayControl::buttons() const {
    QList<QToolButton*> shown;
    for (int i = 0; i < layout_->count(); ++i) {
        if (auto* button = qobject_cast<QToolButton*>(layout_->itemAt(i)->widget())) shown.push_back(button);
    }
    return shown;
}

QToolButton* EditorSimulationPlayControl::simulationIcon(const QString& symbol, const QString& help) {
    auto* button = new QToolButton(this);
    setSymbol(*button, symbol);
    button->setToolTip(help);
    button->setAccessibleName(help);
    // Without a picture the first word of the help stands in: "Stop and return to authoring state"
    // shows "Stop".
    if (button->icon().isNull()) button->setText(help.section(QLatin1Char(' '), 0, 0));
    if (expandedHitTargets_) button->setFixedSize(32, 32);
    layout_->addWidget(button);
    return button;
}

void EditorSimulationPlayControl::rebuild() {
    // takeAt() hands over the item, which is deleted here, but not its widget. A rebuild can start
    // inside the click of one of these buttons, so the widget is hidden now and destroyed later
    // from the event loop.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const EditorSimulationState state = simulation_.snapshot().state;
    if (state == EditorSimulationState::stopped) {
        connect(simulationIcon(QStringLiteral("play.fill"), QStringLiteral("Play simulation")), &QToolButton::clicked,
                this, [this] { playEditorSimulation(model_, editQueue_); });
        return;
    }
    connect(simulationIcon(QStringLiteral("stop.fill"), QStringLiteral("Stop and return to authoring state")),
            &QToolButton::clicked, this, [this] { stopEditorSimulation(model_); });
    if (state == EditorSimulationState::playing) {
        connect(simulationIcon(QStringLiteral("pause.fill"), QStringLiteral("Pause simulation")),
                &QToolButton::clicked, this, [this] { pauseEditorSimulation(model_); });
    } else {
        // Resume shares the play command, which passes false for a fresh start because the state
        // is not stopped.
        connect(simulationIcon(QStringLiteral("play.fill"), QStringLiteral("Resume simulation")),
                &QToolButton::clicked, this, [this] { playEditorSimulation(model_, editQueue_); });
    }
    connect(simulationIcon(QStringLiteral("arrow.clockwise"), QStringLiteral("Restart simulation")),
            &QToolButton::clicked, this, [this] { restartEditorSimulation(model_); });
}

}  // namespace tovel::editor
