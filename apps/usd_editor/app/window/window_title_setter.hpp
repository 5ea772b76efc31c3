#pragma once

// Keeps the window's title and its focus-mode chrome. The title is the
// project label, with " — Local" in local mode. In focus mode the toolbar
// floats without a background over the viewport and the content extends
// under it. Switching the mode never moves or resizes the window, and a
// chrome change made elsewhere (the toolbar's background turned back on) is
// undone at the next update. Full screen is the window manager's.

#include <optional>

#include <QObject>
#include <QRect>
#include <QString>

namespace tovel::editor {

class ContentView;

class WindowTitleSetter : public QObject {
    Q_OBJECT
public:
    WindowTitleSetter(ContentView& view, QObject* parent);

    QString title() const;
    // Sets the title every time; applies the chrome when the mode changed
    // since it was last applied or the applied chrome was altered.
    void update();

private:
    bool chromeIntact(bool focusMode) const;
    void applyChrome(bool focusMode);

    ContentView& view_;
    std::optional<bool> configuredFocusMode_;
};

}  // namespace tovel::editor
