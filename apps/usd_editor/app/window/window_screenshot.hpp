#pragma once

// Takes the window's picture ("window.png", when screenshots are switched
// on) once, as soon as a client document showing the project has been
// published (after a hosted start-up has settled) and the viewport has shown
// a frame, or 10 s after that document when no frame comes.
// A saved picture is logged as "Tovel editor screenshot: saved window.png".

#include <QObject>
#include <QString>


class QWidget;

namespace tovel::editor {

class EditorModel;

class WindowScreenshot : public QObject {
    Q_OBJECT
public:
    WindowScreenshot(QWidget& window, EditorModel& model, QObject* parent);
    // The viewport reports its first shown frame here.
    void noteViewportFrameShown();
    bool taken() const { return taken_; }

signals:
    void screenshotTaken(bool saved);

private:
    bool documentShowsTheProject() const;
    void armOnceSettled(bool nextTurn);
    void takeIfReady();
    void take();

    QWidget& window_;
    EditorModel& model_;
    bool documentPublished_ = false;
    bool frameShown_ = false;
    bool taken_ = false;
};

}  // namespace tovel::editor
