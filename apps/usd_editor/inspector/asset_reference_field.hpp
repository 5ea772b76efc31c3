#pragma once

// A read-only asset pointer: the pointer's display name (shortened in the
// middle) and a pick button at its trailing end that opens a popup below
// it. The popup is open exactly while the window's picker state holds this
// field's request; its content is made afresh each time it opens. While the
// last change is being saved the button shows a spinner and stays enabled.
//
// Hiding the popup in any way is its dismissal, which clears the open
// request only while that is still this field's: a second field's picker
// opened meanwhile stays open.

#include <functional>
#include <string>

#include <QFrame>
#include <QPointer>

#include "apps/usd_editor/inspector/asset_picker_state.hpp"

class QLabel;
class QProgressBar;
class QToolButton;

namespace tovel::editor {

class AssetPickerPopup : public QFrame {
    Q_OBJECT
public:
    explicit AssetPickerPopup(QWidget* parent);
signals:
    void dismissed();

protected:
    void hideEvent(QHideEvent* event) override;
};

class AssetReferenceField : public QWidget {
    Q_OBJECT
public:
    using ContentFactory = std::function<QWidget*(QWidget* parent)>;
    // The picker state is the nearest one above the field, found when the
    // field is first configured.
    explicit AssetReferenceField(QWidget* parent);

    void configure(const AssetPickerRequest& request, const QString& label, const std::string& kind,
                   bool resolving, ContentFactory content);

    QLabel* label() const { return label_; }
    QToolButton* pickButton() const { return button_; }
    QProgressBar* spinner() const { return spinner_; }
    // The open popup, or null.
    AssetPickerPopup* popup() const { return popup_; }
    const AssetPickerRequest& request() const { return request_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncPopup();
    void openPopup();
    void elideLabel();

    AssetPickerState& picker();

    AssetPickerState* picker_ = nullptr;
    AssetPickerRequest request_;
    ContentFactory content_;
    QString fullLabel_;
    QLabel* label_;
    QToolButton* button_;
    QProgressBar* spinner_;
    QPointer<AssetPickerPopup> popup_;
    bool opening_ = false;
};

}  // namespace tovel::editor
