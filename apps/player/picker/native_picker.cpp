/*
 * Carries a picker from plain C calls to a single callback. The handle from create is a heap
 * session that add_item fills; present moves it into a presentation, which builds the sheet around
 * a VornDestinationPicker. A choice, a cancel, a target that is no widget and the destruction of
 * the sheet all lead to finish, which answers the caller and drops the presentation. The list of
 * active presentations keeps the running ones alive, since the view's callbacks hold weak
 * references. The three C entry points insist on the application's thread, and the shared list has
 * no lock.
 */
#include "apps/player/picker/native_picker.hpp"

#include "apps/player/picker/destination_picker_view.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tovel::picker {
namespace {

// What the opaque handle points to. Between create and present it is a raw pointer in the caller's
// hands, with no smart pointer to free it.
struct NativePickerSession {
    VornDestinationKind kind = VornDestinationKind::project;
    VornDestinationCopy copy;
    std::vector<VornDestinationItem> items;
};

// The sheet ends only when the picker finishes: Escape reaches the view's
// Cancel button (and nothing while that is disabled), and a window manager's
// close request is refused.
class PickerSheet : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

struct NativePickerPresentation;
// Holds the strong reference that outlasts the present call; without an entry here the
// presentation would die on return and the view's weak callbacks would do nothing.
std::vector<std::shared_ptr<NativePickerPresentation>>& active_presentations() {
    static std::vector<std::shared_ptr<NativePickerPresentation>> list;
    return list;
}

struct NativePickerPresentation : std::enable_shared_from_this<NativePickerPresentation> {
    std::unique_ptr<NativePickerSession> session;
    void* context = nullptr;
    VornDestinationPickerCallback callback = nullptr;
    // Set by finish and not cleared again; this is what limits the callback to one run.
    bool finished = false;
    // Guarded pointers, because the widgets belong to Qt's parent chain and may be deleted before
    // the presentation is.
    QPointer<VornDestinationPicker> host;
    QPointer<QWidget> presentingWindow;
    QPointer<PickerSheet> sheetWindow;

    void present(QObject* object);
    void finish(std::int32_t action, const std::string& id);
};

// Aborts rather than returning an error, because Qt widgets must not be used from another thread.
// Before an application object exists there is no thread to compare with, and the call passes.
void require_main_thread(const char* entry) {
    const QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && QThread::currentThread() != application->thread()) {
        std::fprintf(stderr, "%s called off the main thread\n", entry);
        std::abort();
    }
}

std::string copied_string(const char* text) {
    if (text == nullptr) return {};
    return QString::fromUtf8(text).toStdString();
}

void NativePickerPresentation::present(QObject* object) {
    auto* window = qobject_cast<QWidget*>(object);
    if (window == nullptr) {
        // The presentation is already in the active list here, so finish answers and removes the
        // entry just as it does for a shown sheet.
        finish(0, "");
        return;
    }
    VornDestinationPickerInputs inputs;
    inputs.kind = session->kind;
    inputs.copy = session->copy;
    inputs.items = session->items;
    // The view's actions hold the presentation weakly: the active list keeps it.
    std::weak_ptr<NativePickerPresentation> weak = shared_from_this();
    inputs.onSelect = [weak](const VornDestinationItem& item) {
        if (const auto self = weak.lock()) self->finish(1, item.id);
    };
    inputs.onCancel = [weak] {
        if (const auto self = weak.lock()) self->finish(0, "");
    };

    // These flags ask for a title bar without the default buttons, in line with the refused close
    // request.
    auto* sheet = new PickerSheet(window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    sheet->setObjectName("vorn.destination.sheet");
    sheet->setWindowTitle(QString::fromStdString(session->copy.title));
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the dialog to its layout's size hint: it follows the view's size, and the user cannot
    // resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* view = new VornDestinationPicker(std::move(inputs), sheet);
    layout->addWidget(view);
    host = view;
    presentingWindow = window;
    sheetWindow = sheet;
    // A sheet destroyed with its window (the program ends) still answers once,
    // so the caller's context is freed. The widgets are half destroyed by now
    // (QWidget signals this before QObject clears the guards): drop the links
    // unread, so finish never touches them.
    QObject::connect(sheet, &QObject::destroyed, [weak] {
        // After a normal finish the list has let go of the presentation, so this lock fails when
        // the deferred deletion arrives. Should something still hold it, the finished flag
        // prevents a second answer.
        const auto self = weak.lock();
        if (!self) return;
        self->sheetWindow = nullptr;
        self->presentingWindow = nullptr;
        self->host = nullptr;
        self->finish(0, "");
    });
    std::fprintf(stderr, "Vorn destination picker: presenting %s with %zu items\n", session->copy.title.c_str(),
                 session->items.size());
    std::fflush(stderr);
    sheet->open();  // window-modal, never a nested event loop
}

void NativePickerPresentation::finish(std::int32_t action, const std::string& id) {
    if (finished) return;
    // Set before the callback runs: a callback that destroys the window, and the sheet with it,
    // re-enters finish and returns at once.
    finished = true;
    const auto keep = shared_from_this();  // the list may hold the last reference
    std::fprintf(stderr, "Vorn destination picker: finishing action %d destination %s\n", static_cast<int>(action),
                 id.c_str());
    std::fflush(stderr);
    // Skipped when no sheet was made or when the destroyed handler has already dropped the links.
    if (presentingWindow && sheetWindow) {
        sheetWindow->hide();
        // Deleted later: the click that finished it may still be on its stack.
        sheetWindow->deleteLater();
    }
    sheetWindow = nullptr;
    presentingWindow = nullptr;
    host = nullptr;
    // Runs while the entry is still listed. The callback may present another picker and so grow
    // the list, which is why the entry is afterwards found by its pointer and not by a position
    // taken earlier.
    if (callback != nullptr) callback(context, action, id.c_str());
    auto& list = active_presentations();
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
}

}  // namespace

std::size_t active_native_picker_presentations() { return active_presentations().size(); }

}  // namespace tovel::picker

using namespace tovel::picker;

void* vorn_apple_destination_picker_create(std::int32_t kind, const char* title, const char* subtitle,
                                           const char* searchPlaceholder, const char* loadingLabel,
                                           const char* emptyTitle, const char* errorTitle, const char* primaryLabel,
                                           const char* currentLabel, const char* retryLabel, const char* cancelLabel,
                                           const char* createLabel) {
    require_main_thread("vorn_apple_destination_picker_create");
    auto session = std::make_unique<NativePickerSession>();
    session->kind = vorn_destination_kind_from_raw(kind).value_or(VornDestinationKind::project);
    // Filled by position, and the values are all strings: swapping two of them would still compile
    // and only show as wrong texts in the sheet. Keep this order equal to the field order of
    // VornDestinationCopy.
    session->copy = VornDestinationCopy{copied_string(title),        copied_string(subtitle),
                                        copied_string(searchPlaceholder), copied_string(loadingLabel),
                                        copied_string(emptyTitle),   copied_string(errorTitle),
                                        copied_string(primaryLabel), copied_string(currentLabel),
                                        copied_string(retryLabel),   copied_string(cancelLabel),
                                        copied_string(createLabel)};
    return session.release();
}

void vorn_apple_destination_picker_add_item(void* handle, const char* id, const char* name, const char* detail,
                                            const char* metadata, std::int32_t isCurrent, std::int32_t badgeCount,
                                            const char* parentId) {
    require_main_thread("vorn_apple_destination_picker_add_item");
    if (handle == nullptr) return;
    auto* session = static_cast<NativePickerSession*>(handle);
    VornDestinationItem item;
    item.id = copied_string(id);
    item.name = copied_string(name);
    item.detail = copied_string(detail);
    item.metadata = copied_string(metadata);
    item.isCurrent = isCurrent != 0;
    item.badgeCount = std::max<std::int64_t>(0, badgeCount);
    if (parentId != nullptr && parentId[0] != '\0') item.parentId = copied_string(parentId);
    session->items.push_back(std::move(item));
}

void vorn_apple_destination_picker_present(void* handle, void* window, void* context,
                                           VornDestinationPickerCallback callback) {
    require_main_thread("vorn_apple_destination_picker_present");
    if (handle == nullptr || window == nullptr) {
        if (callback != nullptr) callback(context, 0, nullptr);
        return;
    }
    auto presentation = std::make_shared<NativePickerPresentation>();
    // From here the presentation frees the session, so the caller must not use the handle again.
    // The cast relies on the handle being the pointer that create returned.
    presentation->session.reset(static_cast<NativePickerSession*>(handle));
    presentation->context = context;
    presentation->callback = callback;
    // Must come before present: that call can finish at once, and finish expects to find and erase
    // this entry. Added afterwards, a finished presentation would stay listed.
    active_presentations().push_back(presentation);
    presentation->present(static_cast<QObject*>(window));
}
