#pragma once

// VornDestinationMenu: the compact, non-modal destination list, content for
// a popover or panel its host owns (the editor's workspace popover). A title
// line, an inline loading or error row, the collapsible tree with a current
// mark, badges and per-row trailing controls, and an optional create entry.
// A click on a row's select control chooses it at once. It never closes
// itself; no search, no footer, no keyboard shortcuts. Main thread only; the
// host deletes the view later (deleteLater), never inside a callback.

#include "apps/player/picker/destination_model.hpp"

#include <QWidget>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tovel::picker {

struct VornDestinationMenuInputs {
    VornDestinationKind kind = VornDestinationKind::project;
    VornDestinationCopy copy;  // title, loadingLabel, retryLabel and createLabel are shown
    std::vector<VornDestinationItem> items;
    bool isLoading = false;
    std::string errorMessage;
    std::function<void(const VornDestinationItem&)> onSelect;
    std::function<void()> onCreate;  // empty: no create entry
    std::function<void()> onRetry;   // empty: the error row has no Retry button
    // Controls at the end of a row, outside its select control; null for none.
    std::function<QWidget*(const VornDestinationItem&)> trailingActions;
};

class VornDestinationMenu : public QWidget {
public:
    explicit VornDestinationMenu(VornDestinationMenuInputs inputs, QWidget* parent = nullptr);

    // The host's update: the folding survives it.
    void setInputs(VornDestinationMenuInputs inputs);
    [[nodiscard]] const std::unordered_set<std::string>& collapsedIds() const { return collapsedIds_; }
    [[nodiscard]] DestinationLoadState loadState() const { return loadState_; }
    [[nodiscard]] const std::vector<VornDestinationTreeRow>& shownRows() const { return shownRows_; }
    // The widget holding the current content (replaced on every update).
    [[nodiscard]] QWidget* body() const { return body_; }

private:
    void refresh();
    QWidget* destinationRow(const VornDestinationTreeRow& row);

    VornDestinationMenuInputs inputs_;
    std::unordered_set<std::string> collapsedIds_;
    DestinationLoadState loadState_ = DestinationLoadState::none;
    std::vector<VornDestinationTreeRow> shownRows_;
    QWidget* body_ = nullptr;
};

}  // namespace tovel::picker
