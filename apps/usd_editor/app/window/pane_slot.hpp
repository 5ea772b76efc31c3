#pragma once

// One place of the window where a pane goes (hierarchy, layers, viewport,
// inspector, project). It holds the pane another part of the editor built,
// or, until one is given, an empty panel titled with the pane's name. The
// slot owns the pane it holds; a replaced pane is deleted.

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tovel::editor {

class PaneSlot : public QWidget {
    Q_OBJECT
public:
    PaneSlot(QString paneName, QWidget* parent = nullptr);

    const QString& paneName() const { return paneName_; }
    // Null restores the empty panel. The slot takes ownership.
    void setPane(QWidget* pane);
    QWidget* pane() const { return pane_; }
    // The empty panel while no pane is set, else null.
    QWidget* emptyPanel() const { return pane_ ? nullptr : emptyPanel_; }
    // The placeholder's body, below its title, for a view to fill.
    QVBoxLayout* emptyPanelBody() const { return emptyBody_; }

private:
    QString paneName_;
    QVBoxLayout* layout_;
    QWidget* emptyPanel_;
    QVBoxLayout* emptyBody_;
    QWidget* pane_ = nullptr;
};

}  // namespace tovel::editor
