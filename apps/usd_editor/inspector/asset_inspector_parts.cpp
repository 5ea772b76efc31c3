/*
 * Builds the shared pieces of the asset inspectors with plain Qt widgets and layouts. The header
 * is built once and then updated in place by `configure`, which redraws the symbol and rebuilds
 * the badges only when they differ from what is shown. Cards and information rows are put together
 * by free functions that add them to the caller's layout and hand back the part the caller goes on
 * to fill.
 */
#include "apps/usd_editor/inspector/asset_inspector_parts.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "apps/usd_editor/project_pane/project_symbols.hpp"

namespace tovel::editor {
namespace {

constexpr int kSymbolSize = 22;

// Scales relative to the widget's own font, so 10 points at 1.4 become 14. The base has to be
// sized in points, since `pointSizeF` is -1 for a font sized in pixels.
QFont scaledFont(const QFont& base, double factor, QFont::Weight weight) {
    QFont font = base;
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

}  // namespace

QLabel* makeInspectorBadge(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(scaledFont(label->font(), 0.85, QFont::Normal));
    label->setContentsMargins(6, 2, 6, 2);
    label->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.25); border-radius: 5px;"));
    return label;
}

AssetInspectorHeader::AssetInspectorHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AssetInspectorHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    symbol_ = new QLabel(this);
    symbol_->setFixedSize(kSymbolSize, kSymbolSize);
    title_ = new QLabel(this);
    title_->setFont(scaledFont(title_->font(), 1.4, QFont::DemiBold));
    titleRow->addWidget(symbol_, 0, Qt::AlignTop);
    titleRow->addWidget(title_, 0, Qt::AlignTop);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    subtitle_ = new TwoLineLabel(this);
    subtitle_->setFont(scaledFont(subtitle_->font(), 0.92, QFont::Normal));
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    subtitle_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(subtitle_);

    badgeRow_ = new QHBoxLayout;
    badgeRow_->setSpacing(8);
    // This trailing stretch keeps the badges to the left; `configure` inserts them before it.
    badgeRow_->addStretch(1);
    column->addLayout(badgeRow_);
}

void AssetInspectorHeader::configure(const QString& title, const QString& subtitle, const QString& systemImage,
                                     const std::vector<QString>& badges) {
    title_->setText(title);
    subtitle_->setFullText(subtitle);
    // The symbol's name is kept as a property on the label, so an unchanged name skips drawing the
    // icon again. Before the first call the property is unset and reads as an empty name.
    if (symbol_->property("symbol").toString() != systemImage) {
        symbol_->setProperty("symbol", systemImage);
        const QColor color = palette().color(QPalette::WindowText);
        symbol_->setPixmap(projectSymbolIcon(systemImage, color).pixmap(kSymbolSize, kSymbolSize));
    }
    // Empty badges go before the comparison, because the labels shown never include them: {"A",
    // "", "B"} has to equal a row showing A and B.
    std::vector<QString> wanted;
    for (const QString& badge : badges) {
        if (!badge.isEmpty()) wanted.push_back(badge);
    }
    if (this->badges() == wanted) return;
    // Deleting a label also takes it out of the row's layout. The pointers dangle until the list
    // is cleared, so nothing may read `badges_` in between.
    for (QLabel* badge : badges_) delete badge;
    badges_.clear();
    for (const QString& text : wanted) {
        badges_.push_back(makeInspectorBadge(text, this));
        // The list has already grown, so size minus one is the new badge's place: 0 for the first,
        // 1 for the second, both ahead of the stretch.
        badgeRow_->insertWidget(static_cast<int>(badges_.size()) - 1, badges_.back());
    }
}

// The labels themselves are the record of what is shown; no second list of texts has to be kept in
// step.
std::vector<QString> AssetInspectorHeader::badges() const {
    std::vector<QString> texts;
    for (const QLabel* badge : badges_) texts.push_back(badge->text());
    return texts;
}

void InspectorInfoValue::setValue(const QString& value) {
    setFullText(value.isEmpty() ? QStringLiteral("None") : value);
}

QVBoxLayout* addAssetInspectorCard(QVBoxLayout& column, int spacing, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("AssetInspectorCard"));
    // The selector names the card, so its background and corners do not carry over to the widgets
    // placed inside it.
    card->setStyleSheet(
        QStringLiteral("#AssetInspectorCard { background: rgba(128,128,128,0.12); border-radius: 8px; }"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(spacing);
    column.addWidget(card);
    return layout;
}

InspectorInfoValue* addInfoRow(QVBoxLayout& card, const char* title, bool selectable, QWidget* parent,
                               QWidget** rowOut) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(QString::fromUtf8(title), row);
    name->setForegroundRole(QPalette::PlaceholderText);
    name->setFixedWidth(kInspectorInfoLabelWidth);
    // A long title wraps inside its column rather than pushing the value.
    name->setWordWrap(true);
    layout->addWidget(name, 0, Qt::AlignTop);
    auto* value = new InspectorInfoValue(row);
    // A row reads "None" from the start, before its caller has a value to give.
    value->setValue(QString());
    if (selectable) value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(value, 1, Qt::AlignTop);
    card.addWidget(row);
    if (rowOut) *rowOut = row;
    return value;
}

}  // namespace tovel::editor
