#pragma once

// One small dot per collaborator whose selection (or layer) this is, in the
// collaborator's colour, at most four; the accessibility label names every
// kept collaborator. Presences without a name or a valid colour are dropped.

#include <vector>

#include <QWidget>

#include "apps/usd_editor/records/scene_client_records.hpp"

namespace tovel::editor {

class RemoteSelectionDots : public QWidget {
    Q_OBJECT
public:
    explicit RemoteSelectionDots(QWidget* parent = nullptr);
    void setPresences(const std::vector<RemoteSelectionPresence>& presences);
    const std::vector<RemoteSelectionPresence>& shownPresences() const { return routed_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<RemoteSelectionPresence> routed_;
};

}  // namespace tovel::editor
