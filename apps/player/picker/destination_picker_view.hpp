#pragma once

// VornDestinationPicker: the sheet in which the user chooses a project or a
// workspace. It shows the destinations as a collapsible tree with a search
// field and one primary button per row, fetches nothing and never closes
// itself: every decision leaves through a callback, and the host replaces the
// inputs (items, loading flag, error text) when its data changes. Main thread
// only. A callback may end the sheet, but the host deletes the view later
// (deleteLater), never inside the callback.

#include "apps/player/picker/destination_model.hpp"

#include <QWidget>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tovel::picker {

struct VornDestinationPickerInputs {
    VornDestinationKind kind = VornDestinationKind::project;
    VornDestinationCopy copy;
    std::vector<VornDestinationItem> items;
    bool isLoading = false;
    std::string errorMessage;
    bool allowsCreation = false;
    bool isInteractionDisabled = false;
    std::function<void(const VornDestinationItem&)> onSelect;
    std::function<void()> onCancel;
    std::function<void()> onRetry;   // empty: no Retry button
    std::function<void()> onCreate;  // empty: no create button
    // Extra controls at the trailing end of a row; null for none. The row
    // takes ownership of the widget.
    std::function<QWidget*(const VornDestinationItem&)> rowActions;
};

class VornDestinationPicker : public QWidget {
public:
    enum class Content { loading, error, empty, list };

    explicit VornDestinationPicker(VornDestinationPickerInputs inputs, QWidget* parent = nullptr);

    // The host's update: the search text and the folding survive it.
    void setInputs(VornDestinationPickerInputs inputs);
    [[nodiscard]] const VornDestinationPickerInputs& inputs() const { return inputs_; }

    [[nodiscard]] Content content() const { return content_; }
    [[nodiscard]] const QString& searchText() const { return searchText_; }
    [[nodiscard]] const std::unordered_set<std::string>& collapsedIds() const { return collapsedIds_; }
    // The rows the list shows now (empty unless the content is the list), and
    // how many of them have their widgets yet (made as they scroll into view).
    [[nodiscard]] const std::vector<VornDestinationTreeRow>& shownRows() const { return shownRows_; }
    [[nodiscard]] std::size_t builtRows() const { return builtRows_; }

private:
    void buildHeader(QVBoxLayout* outer);
    void buildFooter(QVBoxLayout* outer);
    void refresh();
    void showState(const char* symbol, const std::string& title, const std::string& detail, bool spins);
    QWidget* destinationRow(const VornDestinationTreeRow& row);
    void toggleCollapsed(const std::string& id);
    void growRows(std::size_t count);
    void growRowsNearTheEnd();

    static constexpr std::size_t kFirstRows = 40;
    static constexpr std::size_t kMoreRows = 40;

    VornDestinationPickerInputs inputs_;
    QString searchText_;
    std::unordered_set<std::string> collapsedIds_;
    Content content_ = Content::empty;
    std::vector<VornDestinationTreeRow> shownRows_;
    std::size_t builtRows_ = 0;

    QLabel* headerIcon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QPushButton* create_ = nullptr;
    QToolButton* close_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* statePage_ = nullptr;
    QWidget* stateBody_ = nullptr;
    QWidget* listPage_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* rows_ = nullptr;
};

}  // namespace tovel::picker
