#pragma once

// The questions the editor asks the user, behind one interface so that the
// program shows real dialogs and tests answer in code. The program's
// implementation shows window-modal boxes over the editor window and returns
// once the user has answered. GUI thread only.

#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/records/confirm_request.hpp"

class QWidget;

namespace tovel::editor {

struct TextPromptRequest {
    std::string title;
    std::string label;
    std::string initialText;
    // The accepting button's text; empty keeps the toolkit's own.
    std::string confirmLabel = {};
};

struct FileChooserRequest {
    std::string title;
    // The accepting button's text.
    std::string prompt;
    // Existing files only, several allowed, limited to these extensions
    // (without the dot; any letter case matches).
    std::vector<std::string> extensions;
};

// A choice among named items, one of them preselected.
struct WorkspaceChoiceRequest {
    std::string message;
    std::string informative;
    struct Item {
        std::string title;
        std::string id;
    };
    std::vector<Item> items;
    std::size_t selected = 0;
};

class EditorDialogs {
public:
    virtual ~EditorDialogs() = default;
    // True only when the confirm button was chosen; "Cancel", Escape or
    // closing the box give false.
    virtual bool confirm(const ConfirmRequest& request) = 0;
    // The entered text, or none when the prompt was cancelled.
    virtual std::optional<std::string> promptText(const TextPromptRequest& request) = 0;
    // The chosen files in order; empty when the panel was cancelled.
    virtual std::vector<std::string> chooseFiles(const FileChooserRequest& request) = 0;
    // The id of the item chosen with "Switch"; none for "Cancel". Dialogs
    // that offer no chooser answer none.
    virtual std::optional<std::string> chooseWorkspace(const WorkspaceChoiceRequest&) { return std::nullopt; }
    // A failure shown until acknowledged with "OK"; dialogs that offer no
    // alert show nothing.
    virtual void alert(const std::string& /*title*/, const std::string& /*message*/) {}
};

// QMessageBox and QInputDialog, window-modal over `parent`.
class WidgetEditorDialogs final : public EditorDialogs {
public:
    explicit WidgetEditorDialogs(QWidget& parent) : parent_(parent) {}
    bool confirm(const ConfirmRequest& request) override;
    void alert(const std::string& title, const std::string& message) override;
    // The field is 260 by 24 with its text selected.
    std::optional<std::string> promptText(const TextPromptRequest& request) override;
    std::vector<std::string> chooseFiles(const FileChooserRequest& request) override;
    // The message, the informative text, a 320 by 28 pop-up of the items,
    // "Switch" (the default button) and "Cancel".
    std::optional<std::string> chooseWorkspace(const WorkspaceChoiceRequest& request) override;

private:
    QWidget& parent_;
};

// The confirmation every editor command asks: the confirm button first (the
// default button), then "Cancel".
bool vornConfirmDialog(EditorDialogs& dialogs, const std::string& message, const std::string& informative,
                       const std::string& confirmLabel, bool warning);

}  // namespace tovel::editor
