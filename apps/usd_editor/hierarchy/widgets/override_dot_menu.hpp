#pragma once

// The override dot: whether an item is overridden by a layer and whether
// that layer is the active one. Only an override in the active layer with a
// reset offers anything: a popover at the dot ("Remove override") and a
// one-item context menu. A dot that is not overridden stays as an invisible
// 15 by 15 space so names line up. Shown by prim rows and by the
// inspector's property rows, each with its own inputs.

#include <functional>
#include <string>

#include <QWidget>

class QFrame;

namespace tovel::editor {

class OverrideDotMenu : public QWidget {
    Q_OBJECT
public:
    explicit OverrideDotMenu(QWidget* parent = nullptr);

    void setInputs(bool isOverridden, bool inActiveLayer, std::string layerName, std::function<void()> reset);
    bool actionable() const { return isOverridden_ && inActiveLayer_ && static_cast<bool>(reset_); }
    QString helpText() const;
    bool hovering() const { return hovering_; }

    // The actions popover for a dot drawn elsewhere (the tree's delegate):
    // a popup at `globalBottomRight` with the help text and "Remove override".
    static QFrame* showActionsPopover(QWidget* parent, QPoint globalAnchor, const QString& helpText,
                                      std::function<void()> reset);

    QSize sizeHint() const override { return {15, 15}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refreshAccessibility();

    bool isOverridden_ = false;
    bool inActiveLayer_ = false;
    std::string layerName_;
    std::function<void()> reset_;
    bool hovering_ = false;
};

}  // namespace tovel::editor
