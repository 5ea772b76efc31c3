#pragma once

// The scripted timing runs the editor can drive itself through, each
// switched on by its environment switches and started at most once per
// window content, on its first show: the selection run clicks through the
// first hierarchy rows twice; the hierarchy run collapses and expands one
// row twelve times; the structural run adds, duplicates, reparents and
// deletes a prim through the edit path; the play run plays and stops the
// simulation twelve times once the viewport is connected. Every wait is a
// task on the window's scheduler (the GUI thread keeps running); a run is
// never cancelled, and stops when its window is gone.

#include <memory>

namespace tovel::editor {

class ContentView;

// The structural run's idle gap for a spacing switch value: none for
// values that are not above 0, not finite, or above 3,600 seconds.
double structuralIdleGapSeconds(double spacingSeconds);

class TimingAutoruns {
public:
    explicit TimingAutoruns(ContentView& view);

    void startSelectionTimingAutorunIfNeeded();
    void startStructuralTimingAutorunIfNeeded();
    void startPlayTimingAutorunIfNeeded();
    void startHierarchyTimingAutorunIfNeeded();

    // The runs themselves, for a caller that has checked its own switches.
    void runSelection();
    void runStructural();
    void runPlay();
    void runHierarchy();

private:
    ContentView& view_;
};

}  // namespace tovel::editor
