#pragma once

// The thin line between the sidebar and the browser, with a wider grip: a
// drag resizes the sidebar, measured in global coordinates so the divider's
// own movement does not feed back.

#include <optional>

#include <QWidget>

namespace tovel::editor {

class ProjectPane;

class ProjectSidebarDivider : public QWidget {
    Q_OBJECT
public:
    explicit ProjectSidebarDivider(ProjectPane& pane);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ProjectPane& pane_;
    std::optional<double> startX_;
};

}  // namespace tovel::editor
