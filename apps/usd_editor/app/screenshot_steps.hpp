#pragma once

// The waits the headless run's pictures are taken after: a condition polled
// on the event loop (so the window keeps painting meanwhile) with a cap, and
// the project pane's own, until its tiles show their settled pictures.

#include <functional>

#include <QtGlobal>

class QObject;

namespace tovel::editor {

class EditorModel;
class ProjectPane;

// A step whose condition never comes takes its picture anyway: a picture of
// what went wrong is still worth looking at.
inline constexpr qint64 kScreenshotStepCapMilliseconds = 5000;

// Calls `then` once `ready` holds, or at the cap. `ready` is first asked on
// the next turn of the event loop, never before this returns.
void whenReady(QObject& context, std::function<bool()> ready, std::function<void()> then,
               qint64 capMilliseconds = kScreenshotStepCapMilliseconds);

// Saves the project pane as `name` (and logs "Tovel editor screenshot:
// saved <name>") once no tile on screen waits for its picture, or at the
// cap, then calls `then`. The pane is laid out and painted at every look:
// a tile asks for its picture when it is first painted, so one that has
// just come on screen is counted before the pane can pass for settled.
void saveProjectPaneWhenSettled(ProjectPane& pane, EditorModel& model, const char* name, std::function<void()> then,
                                qint64 capMilliseconds = kScreenshotStepCapMilliseconds);

}  // namespace tovel::editor
