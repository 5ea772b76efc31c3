#pragma once

// A model of a hosted project whose server is a scripted HTTP peer, for the
// widget tests that watch which requests a view makes and answer them.

#include <memory>

#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/scripted_http_peer.hpp"

namespace tovel::editor {

class ScriptedPeerModelFixture : public ModelFixture {
protected:
    void SetUp() override {
        widgetTestApplication();
        ModelFixture::SetUp();
        // Sockets need the application made first.
        peer_ = std::make_unique<ScriptedHttpPeer>();
        EditorConfiguration hosted = configuration();
        hosted.projectServerURL = peer_->url();
        model_ = makeModel(hosted);
    }
    void TearDown() override { model_.reset(); }

    std::unique_ptr<ScriptedHttpPeer> peer_;
    std::unique_ptr<EditorModel> model_;
};

}  // namespace tovel::editor
