#include "apps/usd_editor/app/screenshot_steps.hpp"

#include <memory>
#include <string>

#include <QElapsedTimer>
#include <QTimer>

#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/asset_browser/views/project_asset_previews.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/project_pane/project_browser_view.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"

namespace tovel::editor {

namespace {

constexpr int kPollMilliseconds = 50;

}  // namespace

void whenReady(QObject& context, std::function<bool()> ready, std::function<void()> then,
               qint64 capMilliseconds) {
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&context, ready = std::move(ready), then = std::move(then), started, capMilliseconds,
             weak = std::weak_ptr(poll)] {
        if (ready() || started->elapsed() >= capMilliseconds) {
            if (then) then();
            return;
        }
        if (auto again = weak.lock()) QTimer::singleShot(kPollMilliseconds, &context, [again] { (*again)(); });
    };
    // The first poll holds the function alive until the last one has run.
    QTimer::singleShot(0, &context, [poll] { (*poll)(); });
}

void saveProjectPaneWhenSettled(ProjectPane& pane, EditorModel& model, const char* name, std::function<void()> then,
                                qint64 capMilliseconds) {
    whenReady(
        pane,
        [&pane] {
            // A list lays out new rows on a zero timer, which a poll can
            // overtake; painted now, every tile on screen has asked.
            pane.view().doItemsLayout();
            pane.view().viewport()->repaint();
            return pane.previews().waitingCount() == 0;
        },
        [&pane, &model, name, then = std::move(then)] {
            if (saveEditorScreenshot(pane, name)) model.log(std::string("Tovel editor screenshot: saved ") + name);
            if (then) then();
        },
        capMilliseconds);
}

}  // namespace tovel::editor
