#pragma once

// Shared by the picker's Qt tests: one offscreen QApplication and readers of
// what a view shows.

#include "apps/player/picker/destination_model.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

namespace tovel::picker::testing {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "destination_picker_test";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: at exit Qt's own statics may already be gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the deletions the views defer (replaced rows and state bodies).
inline void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline VornDestinationItem item(std::string id, std::optional<std::string> parent = std::nullopt,
                                std::string name = {}) {
    VornDestinationItem value;
    value.id = std::move(id);
    value.name = name.empty() ? value.id : std::move(name);
    value.parentId = std::move(parent);
    return value;
}

inline VornDestinationCopy sample_copy() {
    return VornDestinationCopy{"Open Project", "Choose a project", "Search projects", "Loading projects",
                               "No projects", "Could not load", "Open", "Current", "Retry", "Cancel", "New Project"};
}

}  // namespace tovel::picker::testing
