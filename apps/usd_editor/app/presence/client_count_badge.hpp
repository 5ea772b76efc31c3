#pragma once

// The number of clients attached to a workspace, on a small capsule: accent
// coloured from one client up, secondary below (a negative count shows 0).
// Its help text is "<n> attached client" with "s" unless the count is 1.

#include <QLabel>

namespace tovel::editor {

class WorkspaceClientCountBadge : public QLabel {
    Q_OBJECT
public:
    explicit WorkspaceClientCountBadge(int count, QWidget* parent = nullptr);

    void setCount(int count);
    int count() const { return count_; }
    // Accent colours (one client or more) rather than the secondary ones.
    bool accented() const { return count_ >= 1; }
    static QString helpText(int count);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_ = 0;
};

}  // namespace tovel::editor
