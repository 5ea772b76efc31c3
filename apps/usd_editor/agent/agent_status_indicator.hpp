#pragma once

// The small mark before the bar's status line: a turning spinner while an
// agent runs or dictation listens, a green filled check once a change
// landed, an exclamation mark in a circle otherwise. Drawn here rather than
// taken from the icon theme, so it looks the same everywhere; the shown
// symbol's name is its "symbol" property ("" for the spinner).

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace tovel::editor {

class AgentStatusIndicator : public QWidget {
    Q_OBJECT
public:
    enum class Mode { spinner, completed, attention };

    explicit AgentStatusIndicator(QWidget* parent = nullptr);
    void setMode(Mode mode);
    Mode mode() const { return mode_; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mode mode_ = Mode::attention;
    QVariantAnimation turn_;
};

}  // namespace tovel::editor
