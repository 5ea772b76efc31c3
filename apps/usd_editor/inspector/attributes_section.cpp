/*
 * A collapsible list shows the inspected prim's attributes, one row each, followed by a separator
 * and identity rows. The section's refresh reads the model's scene snapshot and the prim it is
 * given, then hands each attribute to a reused row. A row keeps its own copy of the attribute, and
 * removing an override sends that copy back to the model. Whether the list is open lives in the
 * inspector view state, not in the widget, so the header button flips it there and refreshes
 * again.
 */
#include "apps/usd_editor/inspector/attributes_section.hpp"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "apps/usd_editor/hierarchy/widgets/override_dot_menu.hpp"
#include "apps/usd_editor/inspector/property_row.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

// Name, type and value share the width 2:1:2 within their minimum and maximum widths, while the
// dot has no stretch. The labels and the dot are children of the row, so Qt deletes them with it.
AttributeRow::AttributeRow(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    dot_ = new OverrideDotMenu(this);
    name_ = new QLabel(this);
    name_->setMinimumWidth(60);
    name_->setMaximumWidth(190);
    type_ = new QLabel(this);
    type_->setMinimumWidth(40);
    type_->setMaximumWidth(110);
    type_->setForegroundRole(QPalette::PlaceholderText);
    value_ = new QLabel(this);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value_->setWordWrap(true);
    value_->setMinimumWidth(20);
    layout->addWidget(dot_);
    layout->addWidget(name_, 2);
    layout->addWidget(type_, 1);
    layout->addWidget(value_, 2);
}

// Rows are reused for other attributes, so everything that depends on the attribute is set again
// here. The copy is stored first because a later removal works from it, not from the labels.
void AttributeRow::setAttribute(const UsdAttribute& attribute, bool resettable, bool multiple) {
    attribute_ = attribute;
    resettable_ = resettable;
    multiple_ = multiple;
    // An empty function stands for "no reset". The other one captures this, which holds because
    // the dot is a child of the row.
    dot_->setInputs(attribute.overridden,
                    overrideInActiveLayer(model_, attribute.overrideLayer, attribute.overriddenInActiveLayer),
                    attribute.overrideLayerName, resettable ? std::function<void()>([this] { removeOverride(); })
                                                            : std::function<void()>());
    const QString name = QString::fromStdString(attribute.name);
    if (name_->text() != name) name_->setText(name);
    type_->setText(QString::fromStdString(attribute.type));
    // Long values keep their start and end; the middle goes.
    QString value = QString::fromStdString(attribute.value);
    // A value of 240 units stays whole, while one of 300 becomes 118 + 1 + 118 = 237. Only the
    // label is shortened; the stored attribute keeps the full text.
    if (value.size() > 240) value = value.left(118) + QStringLiteral("…") + value.right(118);
    if (value_->text() != value) value_->setText(value);
}

// Identity rows never go through setAttribute, so resettable_ stays false and their context menu
// never opens.
void AttributeRow::setIdentity(const QString& label, const QString& value) {
    dot_->setInputs(false, false, "", {});
    name_->setText(label);
    type_->clear();
    value_->setText(value);
}

bool AttributeRow::offersRemoveOverride() const {
    // The active-layer test alone decides, as for a property row; the reset
    // itself stops for an attribute that is not overridden.
    return resettable_ && !multiple_ &&
           overrideInActiveLayer(model_, attribute_.overrideLayer, attribute_.overriddenInActiveLayer);
}

void AttributeRow::removeOverride() { model_.resetUsdAttributeOverrideFromLayer(attribute_); }

// The offer is tested when the menu is asked for, so it follows the model's state at that moment
// and not that of the last refresh.
void AttributeRow::contextMenuEvent(QContextMenuEvent* event) {
    if (!offersRemoveOverride()) return;
    QMenu menu(this);
    menu.addAction(QStringLiteral("Remove override"), this, [this] { removeOverride(); });
    menu.exec(event->globalPos());
}

AttributesSection::AttributesSection(EditorModel& model, InspectorViewState& state, QWidget* parent)
    : QWidget(parent), model_(model), state_(state) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    header_ = new QToolButton(this);
    header_->setText(QStringLiteral("Attributes"));
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setAutoRaise(true);
    QFont headline = header_->font();
    headline.setBold(true);
    header_->setFont(headline);
    layout->addWidget(header_);
    body_ = new QWidget(this);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(8);
    // The line is created before the identity rows, so it stays between them and the attribute
    // rows inserted above it.
    separator_ = new QFrame(body_);
    static_cast<QFrame*>(separator_)->setFrameShape(QFrame::HLine);
    bodyLayout_->addWidget(separator_);
    for (int index = 0; index < 3; ++index) {
        identityRows_.push_back(new AttributeRow(model, body_));
        bodyLayout_->addWidget(identityRows_.back());
    }
    layout->addWidget(body_);
    // Without a prim in the snapshot only the flag changes, and the next refresh applies it.
    connect(header_, &QToolButton::clicked, this, [this] {
        state_.attributesExpanded = !state_.attributesExpanded;
        if (const auto& prim = model_.sessionState().inspector().sceneSnapshot().prim) refresh(*prim);
    });
}

// Returns the first row with this exact name, or null. After a refresh while collapsed, the rows
// are still those of the last open one.
AttributeRow* AttributesSection::attributeRow(const std::string& name) const {
    for (AttributeRow* row : rows_) {
        if (row->attribute().name == name) return row;
    }
    return nullptr;
}

// While collapsed, only the header and the body's visibility are updated. The rows are left alone
// and catch up when the section opens, which keeps a refresh cheap for prims with many attributes.
void AttributesSection::refresh(const UsdPrimDetail& prim) {
    const bool expanded = state_.attributesExpanded;
    header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    header_->setAccessibleName(expanded ? QStringLiteral("Hide attributes") : QStringLiteral("Show attributes"));
    header_->setAccessibleDescription(expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    body_->setVisible(expanded);
    if (!expanded) return;
    const EditorSelectionSnapshot& snapshot = model_.sessionState().inspector().sceneSnapshot();
    // From two selected entities on, the list comes from the snapshot's own attributes instead of
    // those of the one prim passed in.
    const bool multiple = snapshot.entityPaths.size() >= 2;
    const std::vector<UsdAttribute>& attributes = multiple ? snapshot.attributes : prim.attributes;
    // Rows are kept and reassigned in order: a refresh after one value
    // changed touches labels only.
    while (rows_.size() > attributes.size()) {
        // Deleting a widget also takes it out of its layout, so only the vector needs the matching
        // pop.
        delete rows_.back();
        rows_.pop_back();
    }
    while (rows_.size() < attributes.size()) {
        rows_.push_back(new AttributeRow(model_, body_));
        // After the push, size() - 1 is the new row's own index. With five rows present the sixth
        // goes in at 5, ahead of the separator and the identity rows.
        bodyLayout_->insertWidget(static_cast<int>(rows_.size()) - 1, rows_.back());
        // Shown now, not on the layout's next turn: a picture or a test
        // right after the refresh sees the row.
        rows_.back()->show();
    }
    // A prim with no instance proxy flag counts as an ordinary prim and stays resettable.
    const bool resettable = !prim.instanceProxy.value_or(false);
    for (std::size_t index = 0; index < attributes.size(); ++index) {
        rows_[index]->setAttribute(attributes[index], resettable, multiple);
    }
    separator_->setVisible(!attributes.empty());
    if (multiple) {
        identityRows_[0]->setIdentity(QStringLiteral("Selection"),
                                      QString::number(snapshot.entityPaths.size()) + QStringLiteral(" entities"));
    } else {
        identityRows_[0]->setIdentity(QStringLiteral("Active"), prim.active ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // Path and ID describe a single entity, so both rows hide for several entities or an empty
    // path.
    const bool identity = !snapshot.entityPath.empty() && snapshot.entityPaths.size() <= 1;
    identityRows_[1]->setVisible(identity);
    identityRows_[2]->setVisible(identity);
    if (identity) {
        identityRows_[1]->setIdentity(QStringLiteral("Entity Path"), QString::fromStdString(snapshot.entityPath));
        // The selected entity's ID takes precedence; the prim's is used when the snapshot has no
        // entity.
        const std::uint64_t id = snapshot.entity ? snapshot.entity->entityId : prim.entityId;
        identityRows_[2]->setIdentity(QStringLiteral("Stable Entity ID"), QString::number(id));
    }
}

}  // namespace tovel::editor
