/*
 * Adapts the in-process renderer's widget to the EmbeddedViewport interface by passing lines,
 * callbacks and counts straight through. A parent that takes the widget also takes over deleting
 * it, so the calls that forward to it first check that it still exists.
 */
#include <QPointer>

#include "apps/usd_editor/viewport/embedded_viewport.hpp"
#include "apps/viewport/inprocess/viewport_inprocess_host_view.hpp"

namespace tovel::editor {
namespace {

class InProcessViewport final : public EmbeddedViewport {
public:
    InProcessViewport() : view_(new VornViewportInProcessHostView()) {}
    ~InProcessViewport() override {
        // Until the host view adopted it, the view is ours.
        if (view_ != nullptr && view_->parent() == nullptr) delete view_.data();
    }
    QWidget* widget() override { return view_; }
    void submitLine(const std::string& line) override {
        if (view_ != nullptr) view_->submitLine(line);
    }
    void setOnOutputLine(std::function<void(const std::string&)> callback) override {
        if (view_ != nullptr) view_->setOnOutputLine(std::move(callback));
    }
    void setOnLayoutChange(std::function<void()> callback) override {
        if (view_ != nullptr) view_->setOnLayoutChange(std::move(callback));
    }
    std::uint64_t framesDrawn() const override { return view_ != nullptr ? view_->framesDrawn() : 0; }
    void shutdown() override {
        if (view_ == nullptr) return;
        // Both callbacks are emptied before the renderer stops, so output or layout changes during
        // its shutdown no longer reach the host.
        view_->setOnOutputLine({});
        view_->setOnLayoutChange({});
        view_->shutdownRenderer();
    }

private:
    // Becomes null by itself when a Qt parent deletes the widget, which keeps the destructor from
    // deleting it twice.
    QPointer<VornViewportInProcessHostView> view_;
};

}  // namespace

std::unique_ptr<EmbeddedViewport> makeInProcessViewport() { return std::make_unique<InProcessViewport>(); }

}  // namespace tovel::editor
