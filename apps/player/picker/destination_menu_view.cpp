#include "apps/player/picker/destination_menu_view.hpp"

#include "apps/player/picker/destination_symbols.hpp"
#include "apps/player/picker/destination_widgets.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovel::picker {

VornDestinationMenu::VornDestinationMenu(VornDestinationMenuInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName("vorn.destination.menu");
    setMinimumWidth(260);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    refresh();
}

void VornDestinationMenu::setInputs(VornDestinationMenuInputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

void VornDestinationMenu::refresh() {
    if (body_ != nullptr) {
        body_->hide();
        body_->deleteLater();  // may hold the button whose click got us here
    }
    const auto& copy = inputs_.copy;
    body_ = new QWidget;
    body_->setObjectName("body");
    auto* outer = new QVBoxLayout(body_);
    outer->setSpacing(5);
    outer->setContentsMargins(8, 8, 8, 8);

    auto* header = new QHBoxLayout;
    header->setSpacing(7);
    header->setContentsMargins(6, 0, 6, 0);
    header->addWidget(styled_label(copy.title, "header.title", -2, true, "palette(mid)"));
    header->addStretch(1);
    if (inputs_.isLoading) {
        QProgressBar* spinner = busy_indicator("header.spinner", 8);
        spinner->setAccessibleName(text_of(copy.loadingLabel));
        header->addWidget(spinner);
    }
    outer->addLayout(header);

    loadState_ = destination_load_state(inputs_.isLoading, !inputs_.items.empty(), !inputs_.errorMessage.empty());
    if (loadState_ == DestinationLoadState::loading) {
        auto* row = new QWidget;
        row->setObjectName("state.loading");
        auto* line = new QHBoxLayout(row);
        line->setSpacing(9);
        line->setContentsMargins(8, 12, 8, 12);
        line->addWidget(busy_indicator("state.spinner", 12));
        line->addWidget(styled_label(copy.loadingLabel, "state.title", 0, false, "palette(mid)"));
        line->addStretch(1);
        outer->addWidget(row);
    } else if (loadState_ == DestinationLoadState::error) {
        auto* row = new QWidget;
        row->setObjectName("state.error");
        auto* line = new QHBoxLayout(row);
        line->setSpacing(9);
        line->setContentsMargins(8, 10, 8, 10);
        QLabel* icon = make_symbol_label("exclamationmark.triangle");
        icon->setObjectName("state.icon");
        line->addWidget(icon);
        QLabel* message = styled_label(inputs_.errorMessage, "state.detail", -2, false, "palette(mid)");
        message->setWordWrap(true);
        message->setMaximumHeight(2 * message->fontMetrics().lineSpacing());  // at most two lines
        line->addWidget(message, 1);
        if (inputs_.onRetry) {
            QPushButton* retry = plain_button(copy.retryLabel, "state.retry");
            QObject::connect(retry, &QPushButton::clicked, this, [this] {
                if (const auto on_retry = inputs_.onRetry) on_retry();
            });
            line->addWidget(retry);
        }
        outer->addWidget(row);
    }

    shownRows_ = vornDestinationTreeRows(inputs_.items, collapsedIds_);
    for (const auto& row : shownRows_) outer->addWidget(destinationRow(row));

    if (inputs_.onCreate) {
        outer->addWidget(divider());
        QPushButton* create = plain_button("+  " + copy.createLabel, "create");
        create->setProperty("symbol", "plus");
        create->setFlat(true);
        create->setContentsMargins(6, 6, 6, 6);
        QObject::connect(create, &QPushButton::clicked, this, [this] {
            if (const auto on_create = inputs_.onCreate) on_create();
        });
        outer->addWidget(create);
    }
    layout()->addWidget(body_);
}

QWidget* VornDestinationMenu::destinationRow(const VornDestinationTreeRow& row) {
    const VornDestinationItem& item = row.item;
    auto* frame = new QWidget;
    frame->setObjectName("row");
    frame->setProperty("itemId", text_of(item.id));
    auto* line = new QHBoxLayout(frame);
    line->setSpacing(6);
    line->setContentsMargins(6 + static_cast<int>(row.depth) * 16, 4, 6, 4);

    if (row.hasChildren) {
        QToolButton* disclosure = make_disclosure_button(item.name, collapsedIds_.contains(item.id), 14);
        QObject::connect(disclosure, &QToolButton::clicked, this, [this, id = item.id] {
            if (!collapsedIds_.erase(id)) collapsedIds_.insert(id);
            refresh();
        });
        line->addWidget(disclosure);
    } else {
        auto* box = new QWidget;
        box->setObjectName("placeholder");
        box->setFixedSize(14, 14);
        line->addWidget(box);
    }

    // The select control is one flat button; its parts ignore the mouse so a
    // click anywhere on it reaches the button.
    QPushButton* select = plain_button({}, "select");
    select->setFlat(true);
    select->setEnabled(!item.isCurrent);
    auto* face = new QHBoxLayout(select);
    face->setSpacing(8);
    face->setContentsMargins(0, 0, 0, 0);
    QWidget* mark = item.isCurrent ? static_cast<QWidget*>(make_symbol_label("checkmark")) : new QWidget;
    mark->setObjectName("mark");
    mark->setFixedSize(12, 12);
    face->addWidget(mark);
    QLabel* icon = make_symbol_label(destination_kind_symbol(inputs_.kind, item));
    icon->setObjectName("icon");
    icon->setFixedWidth(16);
    face->addWidget(icon);
    face->addWidget(styled_label(item.name, "name", 0, false, nullptr));
    face->addStretch(1);
    face->addSpacing(8);
    if (item.badgeCount > 0) face->addWidget(styled_label(std::to_string(item.badgeCount), "badge", -2, false, "palette(mid)"));
    for (QWidget* part : select->findChildren<QWidget*>()) part->setAttribute(Qt::WA_TransparentForMouseEvents);
    select->setMinimumHeight(face->sizeHint().height());
    QObject::connect(select, &QPushButton::clicked, this, [this, item] {
        if (const auto on_select = inputs_.onSelect) on_select(item);
    });
    line->addWidget(select, 1);

    if (inputs_.trailingActions) {
        if (QWidget* actions = inputs_.trailingActions(item)) line->addWidget(actions);
    }
    return frame;
}

}  // namespace tovel::picker
