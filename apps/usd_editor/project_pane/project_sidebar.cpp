/*
 * Turns the model's organisation, the project projection and the Store items into row specs, and
 * rebuilds the row buttons only when those specs or a section flag differ from what was last
 * shown. A click on a row changes the browser's choice and refreshes the pane, while a click on a
 * header flips a flag through the pane's hooks and refreshes the sidebar alone. Row keys tie the
 * two directions together: rowSelected() composes a key from the pane state in the same form that
 * clickRow() takes apart. The hooks for both flags are called untested, so they must be set before
 * the first refresh().
 */
#include "apps/usd_editor/project_pane/project_sidebar.hpp"

#include <QFrame>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "apps/usd_editor/model/project_asset_folders.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"
#include "apps/usd_editor/project_pane/project_symbols.hpp"

namespace tovel::editor {

namespace {

// Decodes UTF-8, which toStdString() in clickRow() encodes again, so a folder name survives the
// trip through a row key.
QString text(const std::string& value) { return QString::fromStdString(value); }

QToolButton* makeHeader(const QString& title, QWidget* parent) {
    auto* header = new QToolButton(parent);
    header->setObjectName(QStringLiteral("projectSidebarHeader"));
    header->setText(title);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setAutoRaise(true);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setFixedHeight(22);
    QFont font = header->font();
    font.setWeight(QFont::DemiBold);
    // One point smaller than the default, but at least 6. A font sized in pixels reports -1 here,
    // which the floor also turns into 6.
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - 1));
    header->setFont(font);
    // Section headers are quieter than the rows they open.
    QPalette secondary = header->palette();
    secondary.setColor(QPalette::ButtonText, secondary.color(QPalette::PlaceholderText));
    header->setPalette(secondary);
    return header;
}

// The chevron is drawn around the origin pointing right, after the origin has moved to the
// pixmap's centre. Positive angles turn clockwise, so at 90 the tip (2, 0) lands on (0, 2) and
// points down.
QIcon chevronIcon(double angle, const QColor& color) {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(6, 6);
    painter.rotate(angle);
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(-1.5, -3.5), QPointF(2, 0), QPointF(-1.5, 3.5)}));
    painter.end();
    return QIcon(pixmap);
}

void showExpansion(QToolButton& header, bool expanded) {
    header.setAccessibleName((expanded ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + header.text());
    header.setAccessibleDescription(expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
}

}  // namespace

ProjectSidebar::ProjectSidebar(ProjectPane& pane, EditorModel& model)
    : QScrollArea(&pane), pane_(pane), model_(model), content_(new QWidget(this)) {
    setObjectName(QStringLiteral("projectSidebar"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette shade = palette();
    QColor background = shade.color(QPalette::Window).darker(108);
    background.setAlphaF(0.45f);
    shade.setColor(QPalette::Window, background);
    setPalette(shade);
    setAutoFillBackground(true);
    content_->setAutoFillBackground(false);
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(10, 10, 10, 10);
    layout_->setSpacing(4);
    projectHeader_ = makeHeader(QStringLiteral("Project"), content_);
    storeHeader_ = makeHeader(QStringLiteral("Store"), content_);
    // Each header has its own animation, whose value is the chevron's angle; every new value
    // redraws the icon. turnOf() compares against projectHeader_, so the headers must exist by
    // now.
    for (QToolButton* header : {projectHeader_, storeHeader_}) {
        header->setIconSize(QSize(12, 12));
        QVariantAnimation& turn = turnOf(*header);
        turn.setDuration(120);
        turn.setEasingCurve(QEasingCurve::InOutQuad);
        connect(&turn, &QVariantAnimation::valueChanged, header, [header](const QVariant& angle) {
            header->setIcon(chevronIcon(angle.toDouble(), header->palette().color(QPalette::ButtonText)));
        });
    }
    rule_ = new QFrame(content_);
    static_cast<QFrame*>(rule_)->setFrameShape(QFrame::HLine);
    static_cast<QFrame*>(rule_)->setFrameShadow(QFrame::Plain);
    // The flag lives behind the hooks, not in the button. refresh() reads it back, sees that it
    // differs from the shown one and rebuilds the section.
    connect(projectHeader_, &QToolButton::clicked, this, [this] {
        pane_.hooks().setSidebarProjectExpanded(!pane_.hooks().sidebarProjectExpanded());
        refresh();
    });
    connect(storeHeader_, &QToolButton::clicked, this, [this] {
        pane_.hooks().setSidebarStoreExpanded(!pane_.hooks().sidebarStoreExpanded());
        refresh();
    });
    // Comes after the layout is installed: a scroll area does not show a widget whose layout is
    // added later.
    setWidget(content_);
}

// By type, the rows are the asset classes alone; by folder, they are the folders in snapshot order
// and then the materials. The project's top has the path "", which gives it the bare key "folder:"
// and the tooltip "Project".
std::vector<ProjectSidebar::RowSpec> ProjectSidebar::projectRows() const {
    std::vector<RowSpec> rows;
    if (model_.projectAssetBrowserOrganization() == ProjectAssetBrowserOrganization::typeAndClass) {
        for (ProjectAssetClassType type : kAllProjectAssetClassTypes) {
            const std::string title = projectAssetClassTitle(type);
            rows.push_back({QStringLiteral("class:") + text(std::string(rawValue(type))), text(title),
                            text(projectAssetClassIcon(type)), text(title + " organized by class and variant")});
        }
        return rows;
    }
    const EditorClientDocumentSnapshot& snapshot = pane_.browser().services().projection();
    for (const std::string& folder : snapshot.projectFolders) {
        const auto assets = snapshot.projectAssetsByFolder.find(folder);
        // A folder with no entry in the map still gets a row, its icon chosen from an empty asset
        // list.
        const std::string symbol = projectFolderIcon(
            folder, assets != snapshot.projectAssetsByFolder.end() ? assets->second : std::vector<ProjectAssetItem>{});
        rows.push_back({QStringLiteral("folder:") + text(folder), text(projectFolderTitle(folder)), text(symbol),
                        folder.empty() ? QStringLiteral("Project") : text(folder)});
    }
    rows.push_back({QStringLiteral("materials"), QStringLiteral("Materials"), QStringLiteral("paintbrush.fill"),
                    QStringLiteral("Reusable material assets")});
    return rows;
}

std::vector<ProjectSidebar::RowSpec> ProjectSidebar::storeRows() const {
    std::vector<RowSpec> rows;
    for (const std::string& key : storeKindFilterOptions(pane_.browser().services().snapshot().sortedStoreItems)) {
        const QString title = text(storeCategoryTitle(key));
        rows.push_back({QStringLiteral("store:") + text(key), title, text(storeCategoryIcon(key)), title});
    }
    return rows;
}

// No row matches when the selection belongs to the other organisation, such as a folder while the
// asset classes are listed.
bool ProjectSidebar::rowSelected(const QString& key) const {
    const ProjectPaneState& state = pane_.browser().state();
    const ProjectBrowserSelection& selection = state.projectBrowserSelection;
    switch (selection.kind) {
    case ProjectBrowserSelection::Kind::assetType:
        return key == QStringLiteral("class:") + text(std::string(rawValue(selection.assetType)));
    case ProjectBrowserSelection::Kind::folder: {
        // The stored path is resolved against the folders listed now, and the row of the resolved
        // folder is the one checked. Without a result no row is.
        const std::optional<std::string> resolved =
            resolvedProjectAssetFolder(selection.folder, pane_.browser().services().projection().projectFolders);
        return resolved && key == QStringLiteral("folder:") + text(*resolved);
    }
    case ProjectBrowserSelection::Kind::materials:
        return key == QStringLiteral("materials");
    case ProjectBrowserSelection::Kind::store:
        // The category is kept beside the selection, not in it; an empty filter gives the key
        // "store:".
        return key == QStringLiteral("store:") + text(state.storeKindFilter);
    }
    return false;
}

// The numbers passed to mid() are the prefix lengths, so "folder:Scenes" yields "Scenes" and
// "store:" yields an empty category. A class key that names no known type leaves the choice as it
// was.
void ProjectSidebar::clickRow(const QString& key) {
    ProjectBrowser& browser = pane_.browser();
    if (key.startsWith(QStringLiteral("class:"))) {
        if (auto type = projectAssetClassTypeFromRaw(key.mid(6).toStdString())) browser.chooseAssetType(*type);
    } else if (key.startsWith(QStringLiteral("folder:"))) {
        browser.chooseFolder(key.mid(7).toStdString());
    } else if (key == QStringLiteral("materials")) {
        browser.chooseMaterials();
    } else if (key.startsWith(QStringLiteral("store:"))) {
        browser.chooseStoreCategory(key.mid(6).toStdString());
    }
    // Needed even when the choice stays the same: a checkable button toggles itself, so a click on
    // the checked row would otherwise leave it unchecked.
    pane_.refresh();
}

QToolButton* ProjectSidebar::makeRow(const RowSpec& spec) {
    auto* row = new QToolButton(content_);
    row->setObjectName(QStringLiteral("projectSidebarRow"));
    row->setProperty("rowKey", spec.key);
    row->setProperty("symbol", spec.symbol);
    row->setText(spec.title);
    row->setToolTip(spec.help);
    row->setIcon(projectSymbolIcon(spec.symbol, palette().color(QPalette::Highlight)));
    row->setIconSize(QSize(18, 18));
    row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->setCheckable(true);
    row->setAutoRaise(true);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setFixedHeight(30);
    row->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding: 4px 8px; border-radius: 6px; }"
                                      "QToolButton:checked { background: rgba(10, 132, 255, 56); border: none; }"));
    // The handler keeps its own copy, since the spec's list is replaced while the button may still
    // be alive.
    const QString key = spec.key;
    connect(row, &QToolButton::clicked, this, [this, key] { clickRow(key); });
    return row;
}

void ProjectSidebar::refresh() {
    const bool projectExpanded = pane_.hooks().sidebarProjectExpanded();
    const bool storeExpanded = pane_.hooks().sidebarStoreExpanded();
    std::vector<RowSpec> project = projectRows();
    std::vector<RowSpec> store = storeRows();
    // built_ lets the first call through even if nothing differs from the initial members, so that
    // the headers get placed.
    if (!built_ || project != shownProjectRows_ || store != shownStoreRows_ || projectExpanded != shownProjectExpanded_ ||
        storeExpanded != shownStoreExpanded_) {
        built_ = true;
        // Later: the row being clicked may be among them.
        for (QToolButton* row : rows_) {
            // deleteLater() leaves the button a child of content_ until the event loop runs;
            // unhidden, it could still be painted among the new rows.
            row->hide();
            row->deleteLater();
        }
        // Emptying the layout deletes its items, not the widgets they hold, so both headers and
        // the rule can be added again below.
        rows_.clear();
        while (layout_->count() > 0) delete layout_->takeAt(0);
        layout_->addWidget(projectHeader_);
        showExpansion(*projectHeader_, projectExpanded);
        turnChevron(*projectHeader_, projectExpanded);
        if (projectExpanded) {
            for (const RowSpec& spec : project) layout_->addWidget(rows_.emplace_back(makeRow(spec)));
        }
        layout_->addSpacing(8);
        layout_->addWidget(rule_);
        layout_->addSpacing(8);
        layout_->addWidget(storeHeader_);
        showExpansion(*storeHeader_, storeExpanded);
        turnChevron(*storeHeader_, storeExpanded);
        if (storeExpanded) {
            for (const RowSpec& spec : store) layout_->addWidget(rows_.emplace_back(makeRow(spec)));
        }
        layout_->addStretch(1);
        // Moved only after the loops above have read the specs; the next call compares against
        // these.
        shownProjectRows_ = std::move(project);
        shownStoreRows_ = std::move(store);
        shownProjectExpanded_ = projectExpanded;
        shownStoreExpanded_ = storeExpanded;
    }
    // Checks are set from the pane state on every call, rebuilt or not. A selected row in a closed
    // section has no button, so nothing is checked then.
    QToolButton* checked = nullptr;
    for (QToolButton* row : rows_) {
        row->setChecked(rowSelected(row->property("rowKey").toString()));
        if (row->isChecked()) checked = row;
    }
    // A newly chosen row is scrolled into view; the user's own scrolling is
    // left alone otherwise.
    const QString checkedKey = checked ? checked->property("rowKey").toString() : QString();
    if (checked && checkedKey != shownCheckedKey_) {
        // On the next turn: new rows have no geometry until the layout ran.
        QTimer::singleShot(0, this, [this, checkedKey] {
            // Found again by key, because another refresh may have replaced the button in the
            // meantime.
            if (QToolButton* shown = row(checkedKey)) ensureWidgetVisible(shown, 0, 10);
        });
    }
    // Closing the section of the checked row stores an empty key, so opening it again scrolls to
    // that row once more.
    shownCheckedKey_ = checkedKey;
}

// Any header other than projectHeader_ gets the Store's animation, so pass only these two.
QVariantAnimation& ProjectSidebar::turnOf(const QToolButton& header) {
    return &header == projectHeader_ ? projectTurn_ : storeTurn_;
}

const QVariantAnimation& ProjectSidebar::turnOf(const QToolButton& header) const {
    return &header == projectHeader_ ? projectTurn_ : storeTurn_;
}

void ProjectSidebar::turnChevron(QToolButton& header, bool expanded) {
    QVariantAnimation& turn = turnOf(header);
    const double target = expanded ? 90 : 0;
    const bool first = !turn.currentValue().isValid();
    // Read before the start and end values are replaced, as setting those can change the current
    // value.
    const double from = first ? target : turn.currentValue().toDouble();
    // A rebuild for other reasons ends here when the chevron already rests at its target. A
    // running turn must go on: just after a close starts at 90, reopening finds 90 equal to the
    // target, yet the old turn would still run to 0.
    if (!first && from == target && turn.state() != QAbstractAnimation::Running) return;
    // From wherever it stands, so a toggle undone mid-turn turns back.
    turn.stop();
    turn.setStartValue(from);
    turn.setEndValue(target);
    // Both ends equal the target here, so jumping to the end gives the animation a valid value
    // without visible movement. Later toggles run: one undone at 40 degrees goes from 40 to 0 over
    // the full 120 ms.
    if (first) {
        turn.setCurrentTime(turn.duration());
        header.setIcon(chevronIcon(target, header.palette().color(QPalette::ButtonText)));
    } else {
        turn.start();
    }
}

// Reads 0 before the first refresh(), when the animation has no value yet.
double ProjectSidebar::chevronAngle(const QToolButton& header) const {
    return turnOf(header).currentValue().toDouble();
}

bool ProjectSidebar::chevronTurning(const QToolButton& header) const {
    return turnOf(header).state() == QAbstractAnimation::Running;
}

// Null for an unknown key and for a row whose section is closed. The button is replaced at the
// next rebuild, so keep the key rather than the pointer.
QToolButton* ProjectSidebar::row(const QString& key) const {
    for (QToolButton* row : rows_) {
        if (row->property("rowKey").toString() == key) return row;
    }
    return nullptr;
}

// In display order, Project rows before Store rows, without those of a closed section.
std::vector<QString> ProjectSidebar::rowKeys() const {
    std::vector<QString> keys;
    for (QToolButton* row : rows_) keys.push_back(row->property("rowKey").toString());
    return keys;
}

}  // namespace tovel::editor
