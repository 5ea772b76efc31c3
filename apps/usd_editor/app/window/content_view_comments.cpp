// The window's review-comment state: which card is open, which pin
// previews, the composer text, and what a viewport pick does in comment mode.

#include <algorithm>

#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

namespace {

constexpr std::uint64_t kCollapseDelayNanoseconds = 140'000'000;

}  // namespace

std::vector<SceneClientSummary> ContentView::sceneClients(const std::string& scenePath) const {
    return sceneClientsFor(model_.activeSceneClients(), scenePath);
}

// With the comment tool off, the paths go to the model as they came, even an empty list. With it
// on, the first path that is neither blank nor the root "/World" becomes the comment's target: {"
// ", "/World", "/World/Cube"} picks "/World/Cube".
void ContentView::handleViewportSelection(const std::vector<std::string>& paths) {
    if (!state_.viewportCommentToolActive) {
        model_.select(paths, false);
        return;
    }
    std::string picked;
    for (const std::string& path : paths) {
        const std::string trimmed(trimmedWhitespace(path));
        if (!trimmed.empty() && trimmed != "/World") {
            picked = trimmed;
            break;
        }
    }
    // A miss only sets the status text: the selection, an open card and its draft stay as they
    // were.
    if (picked.empty()) {
        model_.setStatus("No object under cursor");
        return;
    }
    model_.select(std::vector<std::string>{picked}, false);
    // The switch has to be on, since shouldPresentViewportCommentOverlay answers false without it
    // even when a card is open.
    model_.setShowViewportComments(true);
    cancelViewportCommentCollapse();
    state_.activeViewportCommentPath = picked;
    state_.hoveredViewportCommentPath.reset();
    // The one draft is shared by all cards, so it is emptied on each pick, including a second pick
    // of the object whose card is already open.
    state_.viewportCommentDraft.clear();
    model_.setStatus("Commenting on " + lastPathComponentForDisplay(picked));
    emit viewStateChanged();
}

// An open card is enough by itself, so the first comment on an object can be written before any
// entity comment exists.
bool ContentView::shouldPresentViewportCommentOverlay() const {
    if (!model_.showViewportComments()) return false;
    if (state_.activeViewportCommentPath && !blank(*state_.activeViewportCommentPath)) return true;
    return std::any_of(model_.workspaceComments().begin(), model_.workspaceComments().end(),
                       [](const ProjectWorkspaceComment& comment) {
                           // A comment without an anchor kind counts as "summary" and so does not
                           // bring up the overlay.
                           return comment.anchorKind.value_or("summary") == "entity" &&
                                  !blank(comment.anchorPath.value_or(""));
                       });
}

// Marks the open card's anchor in a local list, which leaves the model's anchors unmarked. The
// open path is trimmed before the comparison, and a blank one adds nothing.
std::vector<EditorReviewCommentAnchor> ContentView::viewportReviewCommentAnchors() const {
    std::vector<EditorReviewCommentAnchor> anchors = model_.workspaceCommentAnchors();
    const std::string active(trimmedWhitespace(state_.activeViewportCommentPath.value_or("")));
    if (active.empty()) return anchors;
    const auto found = std::find_if(anchors.begin(), anchors.end(),
                                    [&](const EditorReviewCommentAnchor& anchor) { return anchor.path == active; });
    if (found != anchors.end()) {
        found->active = true;
    } else {
        // An open card always has an anchor, so the viewport reports where to put it.
        anchors.push_back({active, static_cast<std::int64_t>(model_.comments(active).size()), true});
    }
    // Sorting comes last because an added anchor was appended at the end and the active flag is
    // now final.
    sortReviewCommentAnchors(anchors);
    return anchors;
}

// Switching comments on only records the new value; switching them off ends the hover, closes the
// card and drops the draft. A repeated call with the same value does nothing and emits nothing.
void ContentView::viewportCommentsShownChanged() {
    const bool shown = model_.showViewportComments();
    if (shown == state_.viewportCommentsShown) return;
    state_.viewportCommentsShown = shown;
    if (shown) return;
    cancelViewportCommentCollapse();
    state_.activeViewportCommentPath.reset();
    state_.hoveredViewportCommentPath.reset();
    state_.viewportCommentDraft.clear();
    // Focus mode keeps its pins where they were until comments come back.
    if (!model_.viewportFocusMode()) session_.viewportCommentMarkers().clear();
    emit viewStateChanged();
}

// A tap on the open card's pin closes it, and a tap on another pin moves the card there. Both ways
// the typed text is lost and the tapped path is selected.
void ContentView::tapViewportCommentPin(const std::string& path) {
    if (state_.activeViewportCommentPath == path) {
        state_.activeViewportCommentPath.reset();
    } else {
        state_.activeViewportCommentPath = path;
    }
    cancelViewportCommentCollapse();
    state_.hoveredViewportCommentPath.reset();
    state_.viewportCommentDraft.clear();
    model_.select(path, true);
    emit viewStateChanged();
}

// Leaves the model's selection and the comment tool alone, so the next pick can open another card.
void ContentView::closeViewportCommentCard() {
    cancelViewportCommentCollapse();
    state_.activeViewportCommentPath.reset();
    state_.hoveredViewportCommentPath.reset();
    state_.viewportCommentDraft.clear();
    emit viewStateChanged();
}

void ContentView::hoverViewportCommentPin(const std::string& path) {
    // Comes before the early return: when the pointer comes back to the pin already previewed,
    // nothing else changes, but the pending collapse must still be stopped.
    cancelViewportCommentCollapse();
    if (state_.hoveredViewportCommentPath == path) return;
    state_.hoveredViewportCommentPath = path;
    emit viewStateChanged();
}

// Ends the preview after 140 ms rather than at once, so hovering a pin within that time keeps it
// open. A new call replaces the pending task and starts the delay afresh.
void ContentView::scheduleViewportCommentCollapse(const std::string& path) {
    cancelViewportCommentCollapse();
    // The task can run after the window is gone; the QPointer then reads null and the callback
    // leaves without touching it.
    const QPointer<ContentView> view(this);
    state_.viewportCommentCollapseWorkItem = scheduler_.postAfter(kCollapseDelayNanoseconds, [view, path] {
        if (!view) return;
        // The task has now run, so its id is dropped first and a later cancel does not hand a
        // spent id to the scheduler.
        view->state_.viewportCommentCollapseWorkItem.reset();
        // Only the preview this task was made for may end: if "/World/B" is hovered when the task
        // for "/World/A" runs, B stays.
        if (view->state_.hoveredViewportCommentPath != path) return;
        view->state_.hoveredViewportCommentPath.reset();
        emit view->viewStateChanged();
    });
}

void ContentView::cancelViewportCommentCollapse() {
    if (!state_.viewportCommentCollapseWorkItem) return;
    scheduler_.cancel(*state_.viewportCommentCollapseWorkItem);
    state_.viewportCommentCollapseWorkItem.reset();
}

// Emits no viewStateChanged, unlike the other setters of card state here, so storing text does not
// by itself announce a change.
void ContentView::setViewportCommentDraft(std::string draft) { state_.viewportCommentDraft = std::move(draft); }

// Needs an open card and a draft that is not blank. After success the card stays open with an
// empty composer, ready for another comment.
void ContentView::addViewportComment() {
    if (!state_.activeViewportCommentPath) return;
    if (blank(state_.viewportCommentDraft)) return;
    // A refused comment (during a history preview) keeps what was typed.
    if (!model_.addWorkspaceComment(*state_.activeViewportCommentPath, state_.viewportCommentDraft)) return;
    state_.viewportCommentDraft.clear();
    emit viewStateChanged();
}

}  // namespace tovel::editor
