#pragma once

// The project pane's sidebar: the "Project" section (asset classes, or the
// folders and the materials, by the model's organisation) and the "Store"
// section (the catalogue's categories), each behind a header that opens and
// closes it. Each row is a checkable button whose `rowKey` property names
// what it shows ("class:prefab", "folder:Scenes", "materials",
// "store:models"); a click hands the row to the pane's browser.

#include <string>
#include <vector>

#include <QScrollArea>
#include <QVariantAnimation>

class QToolButton;
class QVBoxLayout;

namespace tovel::editor {

class EditorModel;
class ProjectPane;

class ProjectSidebar : public QScrollArea {
    Q_OBJECT
public:
    ProjectSidebar(ProjectPane& pane, EditorModel& model);

    // Rebuilds the rows when what they show changed, else updates the checks.
    void refresh();
    QToolButton* row(const QString& key) const;
    QToolButton& projectHeader() const { return *projectHeader_; }
    QToolButton& storeHeader() const { return *storeHeader_; }
    std::vector<QString> rowKeys() const;
    // A header's chevron: 0 degrees while its section is closed, 90 while
    // open, turning between them over 0.12 s after a toggle.
    double chevronAngle(const QToolButton& header) const;
    bool chevronTurning(const QToolButton& header) const;

private:
    struct RowSpec {
        QString key;
        QString title;
        QString symbol;
        QString help;
        bool operator==(const RowSpec&) const = default;
    };
    std::vector<RowSpec> projectRows() const;
    std::vector<RowSpec> storeRows() const;
    bool rowSelected(const QString& key) const;
    void clickRow(const QString& key);
    QToolButton* makeRow(const RowSpec& spec);
    QVariantAnimation& turnOf(const QToolButton& header);
    const QVariantAnimation& turnOf(const QToolButton& header) const;
    // Turns the chevron toward the section's state (at once the first time).
    void turnChevron(QToolButton& header, bool expanded);

    ProjectPane& pane_;
    EditorModel& model_;
    QWidget* content_;
    QVBoxLayout* layout_;
    QToolButton* projectHeader_;
    QToolButton* storeHeader_;
    QVariantAnimation projectTurn_;
    QVariantAnimation storeTurn_;
    std::vector<RowSpec> shownProjectRows_;
    std::vector<RowSpec> shownStoreRows_;
    bool shownProjectExpanded_ = false;
    bool shownStoreExpanded_ = false;
    std::vector<QToolButton*> rows_;
    QWidget* rule_;
    bool built_ = false;
    QString shownCheckedKey_;
};

}  // namespace tovel::editor
