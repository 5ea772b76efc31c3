#pragma once

// The scene-wide settings shown in place of component cards when "/World"
// alone is inspected: background and ambient colours, ambient occlusion
// with its strength (only while occlusion is on) and shadows. It shows the
// model's resolved values and writes every change back through the model.

#include <QWidget>

class QCheckBox;
class QLabel;

namespace tovel::editor {

class ColorWell;
class EditorModel;
class RetainedNumericControlView;

class WorldSettingsSection : public QWidget {
    Q_OBJECT
public:
    WorldSettingsSection(EditorModel& model, QWidget* parent);
    void refresh();

    ColorWell* backgroundWell() const { return background_; }
    ColorWell* ambientWell() const { return ambient_; }
    QCheckBox* ambientOcclusionBox() const { return occlusion_; }
    QCheckBox* shadowsBox() const { return shadows_; }
    QWidget* strengthRow() const { return strengthRow_; }
    RetainedNumericControlView* strengthControl() const { return strength_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditorModel& model_;
    ColorWell* background_;
    ColorWell* ambient_;
    QCheckBox* occlusion_;
    QWidget* strengthRow_;
    RetainedNumericControlView* strength_;
    QCheckBox* shadows_;
};

}  // namespace tovel::editor
