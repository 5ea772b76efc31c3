#pragma once

// The window's one status line. Every editor operation reports its outcome
// here (a refusal, a wait, progress, a failure), so every assignment
// signals, also of the text already shown: the same outcome happened again.
// GUI thread only.

#include <string>

#include <QObject>

namespace tovel::editor {

class StatusLineStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::string& status() const { return status_; }
    void setStatus(std::string status);

signals:
    void statusChanged();

private:
    std::string status_ = "Ready";
};

}  // namespace tovel::editor
