#pragma once

// The real content view over a real model with the manual scheduler and
// clock, offscreen. The initial refresh is marked done before the first
// show, so no test talks to a project server.

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QTest>

#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {

class WindowFixture : public ModelFixture {
protected:
    void SetUp() override {
        widgetTestApplication();
        ModelFixture::SetUp();
        makeView(configuration());
    }
    void TearDown() override {
        view_.reset();
        model_.reset();
    }
    void makeView(const EditorConfiguration& configuration) {
        view_.reset();
        model_ = makeModel(configuration);
        view_ = std::make_unique<ContentView>(*model_);
        view_->mutableState().didInitialRefresh = true;
        view_->setLaunchArguments({QStringLiteral("editor")});
    }
    // Shows the view with a layout content of `width` × `height` below the toolbar.
    void showContent(int width, int height) {
        view_->resize(width, height + inset());
        view_->show();
        QApplication::setActiveWindow(view_.get());
        QApplication::processEvents();
    }
    int inset() const { return static_cast<int>(view_->topSafeAreaInset()); }

    std::unique_ptr<EditorModel> model_;
    std::unique_ptr<ContentView> view_;
};

}  // namespace tovel::editor
