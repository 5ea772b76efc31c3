// VORN_PICKER_SCRIPT plays the user of the pickers where nobody can (a run
// without a display, tests), as VORN_BROWSER plays the browser: steps
// "projects:<id>" or "workspaces:<id>" separated by ';'. Each time the
// runtime connects, and right after a scripted picker was cancelled, the next
// step opens its picker; once the sheet is shown, the row with that id is
// chosen through its own button, or Cancel is pressed when there is no such
// row or its button is disabled (the current one). The script only ever
// chooses among the destinations the server listed.

#include "apps/player/app/player_pickers.hpp"

#include "apps/player/picker/destination_picker_view.hpp"
#include "libs/varev/app.h"

#include <QDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>

namespace tovel::runtime {
namespace {

struct PickerScript {
    std::deque<std::pair<std::string, std::string>> steps;  // picker, id
    std::optional<std::string> awaiting;                     // the id the shown picker is answered with
};

PickerScript& script() {
    static PickerScript value = [] {
        PickerScript parsed;
        const char* text = std::getenv("VORN_PICKER_SCRIPT");
        std::string rest = text == nullptr ? std::string() : std::string(text);
        while (!rest.empty()) {
            const auto end = rest.find(';');
            const std::string step = rest.substr(0, end);
            rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
            const auto colon = step.find(':');
            if (colon != std::string::npos) parsed.steps.emplace_back(step.substr(0, colon), step.substr(colon + 1));
        }
        return parsed;
    }();
    return value;
}

QAbstractButton* button_for(picker::VornDestinationPicker& view, const std::string& id) {
    if (view.content() == picker::VornDestinationPicker::Content::list) {
        if (QWidget* rows = view.findChild<QScrollArea*>("scroll")->widget()) {
            for (QWidget* row : rows->findChildren<QWidget*>("row", Qt::FindDirectChildrenOnly)) {
                if (row->property("itemId").toString().toStdString() != id) continue;
                auto* primary = row->findChild<QPushButton*>("primary");
                if (primary != nullptr && primary->isEnabled()) return primary;
            }
        }
    }
    return view.findChild<QPushButton*>("footer.cancel");
}

}  // namespace

void run_next_picker_script_step() {
    auto& steps = script().steps;
    if (steps.empty()) return;
    const auto [kind, id] = steps.front();
    steps.pop_front();
    script().awaiting = id;
    if (kind == "workspaces") {
        present_workspace_picker();
    } else {
        present_project_picker();
    }
}

void answer_scripted_picker(void* window) {
    if (!script().awaiting || window == nullptr) return;
    const std::string id = *script().awaiting;
    script().awaiting.reset();
    auto* host = qobject_cast<QWidget*>(static_cast<QObject*>(window));
    if (host == nullptr) return;
    // Pressed from the event loop, as a click would be.
    QTimer::singleShot(0, host, [host, id] {
        for (QDialog* sheet : host->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
            if (!sheet->isVisible()) continue;
            if (auto* view = sheet->findChild<picker::VornDestinationPicker*>()) {
                QAbstractButton* button = button_for(*view, id);
                if (button == nullptr) return;
                const bool cancels = button->objectName() == "footer.cancel";
                button->click();
                // Nothing will connect after a cancel: the next step follows at once.
                if (cancels) sapp_post_task([] { run_next_picker_script_step(); });
                return;
            }
        }
    });
}

}  // namespace tovel::runtime
