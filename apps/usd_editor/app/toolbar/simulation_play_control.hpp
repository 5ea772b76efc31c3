#pragma once

// The simulation control in the toolbar's centre: one play button while
// stopped; otherwise stop, pause-or-resume and restart. The buttons are
// rebuilt from the store's state whenever it publishes; the middle button is
// chosen from the state at that moment, while each action reads the state
// again when pressed. No button is ever disabled.

#include <QWidget>

#include "apps/usd_editor/app/window/content_view_hooks.hpp"

class QHBoxLayout;
class QToolButton;

namespace tovel::editor {

class EditorModel;
class EditorSimulationPresentationState;

class EditorSimulationPlayControl : public QWidget {
    Q_OBJECT
public:
    EditorSimulationPlayControl(EditorModel& model, EditorSimulationPresentationState& simulation,
                                bool expandedHitTargets, const EditQueueHooks& editQueue, QWidget* parent = nullptr);

    // The buttons shown now, leading to trailing.
    QList<QToolButton*> buttons() const;

private:
    void rebuild();
    QToolButton* simulationIcon(const QString& symbol, const QString& help);

    EditorModel& model_;
    EditorSimulationPresentationState& simulation_;
    bool expandedHitTargets_;
    const EditQueueHooks& editQueue_;
    QHBoxLayout* layout_;
};

}  // namespace tovel::editor
