/*
 * Builds the widgets through which previewed Store items are added to the project or dropped, with
 * the small drawing helpers they share. The toolbar button reads the cart items through a
 * callback, hides itself when there is no label to show, and opens one sheet at a time on a fresh
 * copy of those items. The sheet and the overlay keep no link to the model: their buttons reach it
 * through the StorePreviewActions callbacks, and an unset callback is skipped. The sheet closes,
 * or the preview focus is cleared, before a purchase or removal is requested, so the handlers copy
 * what they need first.
 */
#include "apps/usd_editor/asset_browser/views/store_previews.hpp"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "apps/usd_editor/asset_browser/model/store_preview_rules.hpp"

namespace tovel::editor {

namespace {

// Plain text keeps item names and scene paths from being shown as rich text, which QLabel would
// otherwise detect by itself. The size change is relative to the widget's own font and stops at 6
// points: a 7-point font with a change of -2 gives 6, not 5.
QLabel* label(const std::string& text, QWidget* parent, double sizeDelta = 0, bool secondary = false,
              int weight = QFont::Normal) {
    auto* made = new QLabel(QString::fromStdString(text), parent);
    made->setTextFormat(Qt::PlainText);
    QFont font = made->font();
    if (sizeDelta != 0) font.setPointSizeF(std::max(6.0, font.pointSizeF() + sizeDelta));
    font.setWeight(static_cast<QFont::Weight>(weight));
    made->setFont(font);
    if (secondary) made->setForegroundRole(QPalette::PlaceholderText);
    return made;
}

QToolButton* closeButton(const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(QStringLiteral("\u2715"));
    button->setAutoRaise(true);
    button->setFixedSize(18, 18);
    button->setToolTip(help);
    return button;
}

// The "eye" symbol: an almond with its pupil.
QIcon eyeIcon(const QColor& color) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2.5));
    // Both curves run between (3, 16) and (29, 16). Their control points at y 2 and y 30 pull them
    // only half way, so the almond spans y 9 to 23 and the pupil, y 11.5 to 20.5, fits inside it.
    QPainterPath almond;
    almond.moveTo(3, 16);
    almond.quadTo(16, 2, 29, 16);
    almond.quadTo(16, 30, 3, 16);
    painter.drawPath(almond);
    // Set after the almond is drawn, so that only the pupil is filled.
    painter.setBrush(color);
    painter.drawEllipse(QPointF(16, 16), 4.5, 4.5);
    return QIcon(pixmap);
}

}  // namespace

// The rows are built once and do not follow later cart changes. With no items the constructor
// returns after the placeholder text, so addAll_ stays null and users of addAllButton() must allow
// for that.
StorePreviewsSheet::StorePreviewsSheet(std::vector<CartItem> items, StorePreviewActions actions, QWidget* parent)
    : QDialog(parent), items_(std::move(items)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("storePreviewsSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(460);
    setMinimumHeight(260);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(label("Store Previews", this, 3, false, QFont::DemiBold));
    header->addStretch(1);
    QToolButton* close = closeButton(QStringLiteral("Close"), this);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    if (items_.empty()) {
        QLabel* none = label("No Store items being previewed", this, 0, true);
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const CartItem& item : items_) {
        const StorePreviewRowTexts texts = storePreviewRowTexts(item);
        auto* row = new QFrame(list);
        row->setObjectName(QStringLiteral("storePreviewRow"));
        row->setProperty("uri", QString::fromStdString(item.uri));
        // The selector names the row's object, so the background and rounding apply to the frame
        // and not to the labels and button inside it.
        row->setStyleSheet(QStringLiteral("#storePreviewRow { background: rgba(128, 128, 128, 0.12); border-radius: 8px; }"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 8, 8);
        line->setSpacing(10);
        QLabel* symbol = label(texts.symbol == "paintbrush.fill" ? "\u270e" : "\u25a3", row, 2, true);
        symbol->setObjectName(QString::fromStdString(texts.symbol));
        symbol->setFixedWidth(20);
        line->addWidget(symbol);
        auto* textColumn = new QVBoxLayout;
        textColumn->setSpacing(2);
        textColumn->addWidget(label(texts.name, row, 0, false, QFont::Medium));
        textColumn->addWidget(label(texts.count, row, -1, true));
        QLabel* usages = label(texts.usages, row, -2, true);
        usages->setWordWrap(true);
        // The wrapped paths get two lines at most and the rest is cut off, so an item with many
        // usages cannot stretch its row. A line spacing of 15 gives a limit of 30.
        usages->setMaximumHeight(usages->fontMetrics().lineSpacing() * 2);
        textColumn->addWidget(usages);
        line->addLayout(textColumn, 1);
        line->addSpacing(10);
        auto* add = new QPushButton(QStringLiteral("Add"), row);
        add->setObjectName(QStringLiteral("storePreviewAdd"));
        // addButton() finds the button by this property together with the object name above.
        add->setProperty("uri", QString::fromStdString(item.uri));
        // The handler holds its own copy of the item, independent of the loop and of items_.
        connect(add, &QPushButton::clicked, this, [this, item] { this->add(item); });
        line->addWidget(add);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    addAll_ = new QPushButton(QStringLiteral("Add All"), this);
    addAll_->setDefault(true);
    connect(addAll_, &QPushButton::clicked, this, &StorePreviewsSheet::addAll);
    footer->addWidget(addAll_);
    column->addLayout(footer);
}

// Compares the URI stored on each "Add" button; if two items share a URI, the first button found
// is returned.
QPushButton* StorePreviewsSheet::addButton(const std::string& uri) const {
    for (QPushButton* button : findChildren<QPushButton*>(QStringLiteral("storePreviewAdd"))) {
        if (button->property("uri").toString().toStdString() == uri) return button;
    }
    return nullptr;
}

void StorePreviewsSheet::add(const CartItem& item) {
    // The sheet goes first, also when nothing can be queued.
    StorePreviewActions actions = actions_;
    accept();
    // A missing callback or a false result ends here, so the status never announces an item that
    // was not queued. On success the status is set before the next operation is submitted.
    if (!actions.enqueueStoreItemPurchase || !actions.enqueueStoreItemPurchase(item)) return;
    if (actions.setStatus) actions.setStatus("Adding " + item.name);
    if (actions.submitNextOperation) actions.submitNextOperation();
}

// Callbacks and items are both copied before accept(), so nothing after the close reads the
// sheet's members. The whole list goes out in one call, not item by item as in add().
void StorePreviewsSheet::addAll() {
    StorePreviewActions actions = actions_;
    const std::vector<CartItem> items = items_;
    accept();
    if (actions.buyStoreCartItems) actions.buyStoreCartItems(items);
}

// The closing refresh() calls cartItems, so that function must be set and ready to be called
// during construction.
StorePreviewsToolbarButton::StorePreviewsToolbarButton(std::function<std::vector<CartItem>()> cartItems,
                                                       StorePreviewActions actions, QWidget* parent)
    : QToolButton(parent), cartItems_(std::move(cartItems)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("storePreviewsToolbarButton"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(eyeIcon(palette().color(QPalette::ButtonText)));
    setToolTip(QStringLiteral("Add Store previews"));
    connect(this, &QToolButton::clicked, this, &StorePreviewsToolbarButton::openSheet);
    refresh();
}

// No label means nothing is previewed. present_ is stored apart from the widget's visibility,
// which also depends on its parents being shown.
void StorePreviewsToolbarButton::refresh() {
    const std::optional<std::string> text = storePreviewsToolbarLabel(cartItems_());
    present_ = text.has_value();
    setVisible(present_);
    if (text) setText(QString::fromStdString(*text));
    setAccessibleName(text ? QString::fromStdString(*text) : QString());
}

// sheet_ stays set until the dialog is destroyed, which happens through the event loop some time
// after it closes; a click in between does nothing.
void StorePreviewsToolbarButton::openSheet() {
    if (sheet_) return;
    sheet_ = new StorePreviewsSheet(cartItems_(), actions_, window());
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    // Without this, sheet_ would dangle after the delete-on-close and block or break the next
    // openSheet(). Naming the button as context drops the connection if the button goes first.
    connect(sheet_, &QObject::destroyed, this, [this] { sheet_ = nullptr; });
    sheet_->open();
}

StorePreviewPurchaseOverlay::StorePreviewPurchaseOverlay(StorePreviewActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("storePreviewPurchaseOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(10);
    auto* eye = new QLabel(this);
    eye->setPixmap(eyeIcon(palette().color(QPalette::WindowText)).pixmap(14, 14));
    line->addWidget(eye);
    name_ = label({}, this, 0, false, QFont::Medium);
    line->addWidget(name_);
    line->addWidget(label("Preview", this, -1, true, QFont::DemiBold));
    add_ = new QPushButton(QStringLiteral("Add"), this);
    add_->setDefault(true);
    line->addWidget(add_);
    remove_ = closeButton(QStringLiteral("Remove preview"), this);
    line->addWidget(remove_);
    connect(add_, &QPushButton::clicked, this, [this] {
        // Copied first, so that a setPreview() call made while the focus is being cleared cannot
        // change which preview is bought. The remove button's handler does the same.
        const StoreScenePreview preview = preview_;
        if (actions_.clearStorePreviewFocus) actions_.clearStorePreviewFocus();
        if (actions_.buyStorePreview) actions_.buyStorePreview(preview);
    });
    connect(remove_, &QToolButton::clicked, this, [this] {
        const StoreScenePreview preview = preview_;
        if (actions_.clearStorePreviewFocus) actions_.clearStorePreviewFocus();
        if (actions_.cancelStorePreview) actions_.cancelStorePreview(preview);
    });
}

// The panel's width depends on the name, so a new name means a new size and then a new position.
void StorePreviewPurchaseOverlay::setPreview(const StoreScenePreview& preview) {
    preview_ = preview;
    name_->setText(QString::fromStdString(preview.item.name));
    adjustSize();
    place();
}

// Works in the parent's coordinates and does nothing without a parent. In a host 640 wide, a panel
// 200 wide starts at 320 - 100 = 220. The overlay does not watch its parent's size, so the host
// must call this again after a resize.
void StorePreviewPurchaseOverlay::place() {
    QWidget* host = parentWidget();
    if (!host) return;
    const QSize size = sizeHint();
    const double centreY = storePreviewOverlayCenterY(host->height());
    setGeometry(static_cast<int>(host->width() / 2.0 - size.width() / 2.0),
                static_cast<int>(centreY - size.height() / 2.0), size.width(), size.height());
}

void StorePreviewPurchaseOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor glass = palette().color(QPalette::Window);
    glass.setAlphaF(0.82);
    painter.setPen(QPen(palette().color(QPalette::Mid), 0.5));
    painter.setBrush(glass);
    // The half-pixel inset keeps the outline, which is centred on the edge, inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace tovel::editor
