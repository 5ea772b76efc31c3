#pragma once

// The seam between the agent prompt and a speech recogniser: capture from the
// microphone, recognition with partial and final transcripts, errors, stop.
// None ships with the editor, so dictation ends "Speech recognition
// unavailable"; tests drive the prompt with a scripted one. There is no
// permission model here: both the microphone and recognition count as
// granted.
//
// A backend calls its events on the GUI thread, and never after stop().

#include <functional>
#include <string>

namespace tovel::editor {

class DictationBackend {
public:
    struct Events {
        // The whole transcript so far; `isFinal` when the recogniser is done.
        std::function<void(const std::string& transcript, bool isFinal)> result;
        std::function<void()> error;
    };

    virtual ~DictationBackend() = default;
    // A recogniser exists for the user's language and is ready.
    virtual bool available() const = 0;
    // Starts capture and recognition; false when capture cannot start.
    virtual bool start(Events events) = 0;
    // Ends capture and recognition at once; harmless when not started.
    virtual void stop() = 0;
};

}  // namespace tovel::editor
