#pragma once

// The in-process viewport as the host view uses it: a widget that draws the
// engine's frames itself and takes command lines. The program uses the
// viewport library's view; tests hand a stand-in that records the lines.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace tovel::editor {

class EmbeddedViewport {
public:
    virtual ~EmbeddedViewport() = default;
    // Owned by the host view (its child) once the host adds it.
    virtual QWidget* widget() = 0;
    // One command line, without a line end.
    virtual void submitLine(const std::string& line) = 0;
    // Each output line, on the GUI thread, in order.
    virtual void setOnOutputLine(std::function<void(const std::string&)> callback) = 0;
    // After every layout (resize) of the widget.
    virtual void setOnLayoutChange(std::function<void()> callback) = 0;
    // How many frames the widget has drawn.
    virtual std::uint64_t framesDrawn() const = 0;
    // Stops drawing for good (quitting).
    virtual void shutdown() = 0;
};

// The viewport library's view, drawing in this process.
std::unique_ptr<EmbeddedViewport> makeInProcessViewport();

}  // namespace tovel::editor
