#include "apps/player/picker/destination_picker_view.hpp"

#include "apps/player/picker/destination_search.hpp"
#include "apps/player/picker/destination_symbols.hpp"
#include "apps/player/picker/destination_widgets.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tovel::picker {

VornDestinationPicker::VornDestinationPicker(VornDestinationPickerInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName("vorn.destination.picker");
    setFixedSize(620, 500);
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    buildHeader(outer);
    outer->addWidget(divider());

    stack_ = new QStackedWidget;
    stack_->setObjectName("content");
    statePage_ = new QWidget;
    statePage_->setObjectName("state");
    auto* state_layout = new QVBoxLayout(statePage_);
    state_layout->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(statePage_);

    listPage_ = new QWidget;
    listPage_->setObjectName("list");
    auto* list_layout = new QVBoxLayout(listPage_);
    list_layout->setContentsMargins(12, 8, 12, 0);
    search_ = new QLineEdit;
    search_->setObjectName("search");
    search_->setClearButtonEnabled(true);
    list_layout->addWidget(search_);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_layout->addWidget(scroll, 1);
    // Rows are made as they scroll into view: a long list opens at once.
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { growRowsNearTheEnd(); });
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { growRowsNearTheEnd(); });
    stack_->addWidget(listPage_);
    outer->addWidget(stack_, 1);
    QObject::connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        searchText_ = text;
        refresh();
    });

    outer->addWidget(divider());
    buildFooter(outer);
    refresh();
}

void VornDestinationPicker::buildHeader(QVBoxLayout* outer) {
    auto* header = new QWidget;
    header->setObjectName("header");
    auto* row = new QHBoxLayout(header);
    row->setSpacing(12);
    row->setContentsMargins(20, 20, 20, 20);
    headerIcon_ = make_symbol_label(destination_header_symbol(inputs_.kind));
    headerIcon_->setObjectName("header.icon");
    headerIcon_->setFixedSize(34, 34);
    QFont icon_font = headerIcon_->font();
    icon_font.setPointSize(18);
    headerIcon_->setFont(icon_font);
    row->addWidget(headerIcon_);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = styled_label({}, "header.title", 4, true, nullptr);
    subtitle_ = styled_label({}, "header.subtitle", -1, false, "palette(mid)");
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    row->addLayout(titles);
    row->addStretch(1);
    spinner_ = busy_indicator("header.spinner", 12);
    row->addWidget(spinner_);
    create_ = plain_button({}, "header.create");
    create_->setProperty("symbol", "plus");
    QObject::connect(create_, &QPushButton::clicked, this, [this] {
        if (const auto on_create = inputs_.onCreate) on_create();
    });
    row->addWidget(create_);
    close_ = new QToolButton;
    close_->setObjectName("header.close");
    close_->setProperty("symbol", "xmark");
    close_->setText(QString::fromUtf8("\u2715"));
    close_->setAutoRaise(true);
    close_->setFixedSize(22, 22);
    QObject::connect(close_, &QToolButton::clicked, this, [this] {
        if (const auto on_cancel = inputs_.onCancel) on_cancel();
    });
    row->addWidget(close_);
    outer->addWidget(header);
}

void VornDestinationPicker::buildFooter(QVBoxLayout* outer) {
    auto* footer = new QWidget;
    footer->setObjectName("footer");
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 12, 20, 12);
    row->addWidget(styled_label("Vorn", "footer.product", -2, false, "palette(mid)"));
    row->addStretch(1);
    cancel_ = plain_button({}, "footer.cancel");
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] {
        if (const auto on_cancel = inputs_.onCancel) on_cancel();
    });
    row->addWidget(cancel_);
    outer->addWidget(footer);
}

void VornDestinationPicker::setInputs(VornDestinationPickerInputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

void VornDestinationPicker::refresh() {
    const auto& copy = inputs_.copy;
    const bool enabled = !inputs_.isInteractionDisabled;
    headerIcon_->setProperty("symbol", QString::fromUtf8(destination_header_symbol(inputs_.kind)));
    title_->setText(text_of(copy.title));
    subtitle_->setText(text_of(copy.subtitle));
    spinner_->setVisible(inputs_.isLoading);
    create_->setText(text_of(copy.createLabel));
    create_->setVisible(inputs_.allowsCreation && inputs_.onCreate);
    create_->setEnabled(enabled);
    close_->setAccessibleName(text_of(copy.cancelLabel));
    close_->setEnabled(enabled);
    cancel_->setText(text_of(copy.cancelLabel));
    // The only keyboard shortcut of the sheet (a disabled button ignores it).
    // Set after the text, which would replace it with a mnemonic.
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
    cancel_->setEnabled(enabled);
    search_->setPlaceholderText(text_of(copy.searchPlaceholder));

    const QString query = destination_search_query(searchText_);
    const auto filtered = filter_destination_items(inputs_.items, query);
    shownRows_.clear();
    const auto load = destination_load_state(inputs_.isLoading, !inputs_.items.empty(), !inputs_.errorMessage.empty());
    if (load == DestinationLoadState::loading) {
        content_ = Content::loading;
        showState("arrow.triangle.2.circlepath", copy.loadingLabel, {}, true);
        return;
    }
    if (load == DestinationLoadState::error) {
        content_ = Content::error;
        showState("exclamationmark.triangle", copy.errorTitle, inputs_.errorMessage, false);
        return;
    }
    if (filtered.empty()) {
        content_ = Content::empty;
        showState("tray", copy.emptyTitle, {}, false);
        return;
    }
    content_ = Content::list;
    // While the user searches every branch among the matches is open.
    static const std::unordered_set<std::string> nothing_collapsed;
    shownRows_ = vornDestinationTreeRows(filtered, query.isEmpty() ? collapsedIds_ : nothing_collapsed);

    auto* scroll = listPage_->findChild<QScrollArea*>("scroll");
    // The old rows may hold the button whose click got us here.
    if (QWidget* old = scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    rows_ = new QWidget;
    rows_->setObjectName("rows");
    auto* layout = new QVBoxLayout(rows_);
    layout->setSpacing(4);
    layout->setContentsMargins(0, 4, 0, 12);
    layout->addStretch(1);
    builtRows_ = 0;
    growRows(kFirstRows);
    scroll->setWidget(rows_);
    stack_->setCurrentWidget(listPage_);
}

void VornDestinationPicker::growRows(std::size_t count) {
    auto* layout = static_cast<QVBoxLayout*>(rows_->layout());
    const std::size_t end = std::min(shownRows_.size(), builtRows_ + count);
    for (; builtRows_ < end; ++builtRows_) {
        layout->insertWidget(layout->count() - 1, destinationRow(shownRows_[builtRows_]));  // before the stretch
    }
}

void VornDestinationPicker::growRowsNearTheEnd() {
    if (content_ != Content::list || builtRows_ >= shownRows_.size()) return;
    auto* scroll = listPage_->findChild<QScrollArea*>("scroll");
    const QScrollBar* bar = scroll->verticalScrollBar();
    // Within a viewport of the end (or nothing to scroll yet): the next rows.
    if (bar->maximum() - bar->value() <= scroll->viewport()->height()) growRows(kMoreRows);
}

void VornDestinationPicker::showState(const char* symbol, const std::string& title, const std::string& detail,
                                      bool spins) {
    if (stateBody_ != nullptr) {
        stateBody_->hide();
        stateBody_->deleteLater();  // may hold the Retry button being clicked
    }
    stateBody_ = new QWidget;
    stateBody_->setObjectName("state.body");
    stateBody_->setProperty("symbol", QString::fromUtf8(symbol));
    auto* column = new QVBoxLayout(stateBody_);
    column->setSpacing(10);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    if (spins) {
        column->addWidget(busy_indicator("state.spinner", 20), 0, Qt::AlignHCenter);
    } else {
        QLabel* icon = make_symbol_label(symbol);
        icon->setObjectName("state.icon");
        QFont font = icon->font();
        font.setPointSize(22);
        icon->setFont(font);
        column->addWidget(icon, 0, Qt::AlignHCenter);
    }
    column->addWidget(styled_label(title, "state.title", 1, true, nullptr), 0, Qt::AlignHCenter);
    if (!detail.empty()) {
        QLabel* text = styled_label(detail, "state.detail", -2, false, "palette(mid)");
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter);
        text->setMaximumWidth(360);
        column->addWidget(text, 0, Qt::AlignHCenter);
    }
    if (!spins && inputs_.onRetry) {
        // Retry stays usable while the rest of the sheet is disabled.
        QPushButton* retry = plain_button(inputs_.copy.retryLabel, "state.retry");
        QObject::connect(retry, &QPushButton::clicked, this, [this] {
            if (const auto on_retry = inputs_.onRetry) on_retry();
        });
        column->addWidget(retry, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    statePage_->layout()->addWidget(stateBody_);
    stack_->setCurrentWidget(statePage_);
}

QWidget* VornDestinationPicker::destinationRow(const VornDestinationTreeRow& row) {
    const VornDestinationItem& item = row.item;
    auto* frame = new QWidget;
    frame->setObjectName("row");
    frame->setProperty("itemId", text_of(item.id));
    frame->setProperty("current", item.isCurrent);
    frame->setAttribute(Qt::WA_StyledBackground);
    if (item.isCurrent) {
        frame->setStyleSheet("QWidget#row { background-color: rgba(10, 132, 255, 14); border-radius: 10px; }");
    }
    auto* layout = new QHBoxLayout(frame);
    layout->setSpacing(12);
    layout->setContentsMargins(10 + static_cast<int>(row.depth) * 18, 8, 10, 8);

    if (row.hasChildren) {
        QToolButton* disclosure = make_disclosure_button(item.name, collapsedIds_.contains(item.id), 16);
        QObject::connect(disclosure, &QToolButton::clicked, this, [this, id = item.id] { toggleCollapsed(id); });
        layout->addWidget(disclosure);
    } else {
        auto* placeholder = new QWidget;
        placeholder->setObjectName("placeholder");
        placeholder->setFixedSize(16, 16);
        layout->addWidget(placeholder);
    }

    QLabel* icon = make_symbol_label(destination_row_symbol(inputs_.kind, item));
    icon->setObjectName("icon");
    icon->setFixedWidth(28);
    icon->setProperty("accent", item.isCurrent);
    layout->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* name_line = new QHBoxLayout;
    name_line->setSpacing(7);
    name_line->addWidget(styled_label(item.name, "name", 0, true, nullptr));
    if (item.isCurrent) {
        QLabel* capsule = styled_label(inputs_.copy.currentLabel, "current", -2, true, "palette(highlight)");
        capsule->setContentsMargins(6, 2, 6, 2);
        name_line->addWidget(capsule);
    }
    name_line->addStretch(1);
    texts->addLayout(name_line);
    if (!item.detail.empty()) texts->addWidget(styled_label(item.detail, "detail", -2, false, "palette(mid)"));
    if (!item.metadata.empty()) texts->addWidget(styled_label(item.metadata, "metadata", -3, false, "palette(mid)"));
    layout->addLayout(texts, 1);

    if (item.badgeCount > 0) {
        QLabel* badge = styled_label(std::to_string(item.badgeCount), "badge", -2, false, "palette(mid)");
        badge->setContentsMargins(7, 3, 7, 3);
        layout->addWidget(badge);
    }
    QPushButton* primary = plain_button(inputs_.copy.primaryLabel, "primary");
    primary->setEnabled(!item.isCurrent && !inputs_.isInteractionDisabled);
    QObject::connect(primary, &QPushButton::clicked, this, [this, item] {
        if (const auto on_select = inputs_.onSelect) on_select(item);
    });
    layout->addWidget(primary);
    if (inputs_.rowActions) {
        if (QWidget* actions = inputs_.rowActions(item)) {
            actions->setObjectName(actions->objectName().isEmpty() ? QString("row.actions") : actions->objectName());
            layout->addWidget(actions);
        }
    }
    return frame;
}

void VornDestinationPicker::toggleCollapsed(const std::string& id) {
    if (!collapsedIds_.erase(id)) collapsedIds_.insert(id);
    refresh();
}

}  // namespace tovel::picker
