#pragma once

// Plays one sound held in memory, once: libsndfile decodes the bytes where
// they lie (WAV, AIFF, CAF, MP3 and whatever else the installed library
// reads) and SDL's audio device pulls the decoded frames as it plays, so a
// long sound is never decoded whole. Stopping closes the device, which waits
// for the device's callback to return; after that nothing touches the bytes.
//
// Errors carry libsndfile's or SDL's own text. Any thread may make a
// player; one player is used from one thread.

#include <functional>
#include <memory>
#include <string>

namespace tovel::editor {

class AudioPreviewPlayer {
public:
    virtual ~AudioPreviewPlayer() = default;
    // Seconds of sound; not finite or 0 when the file does not say.
    virtual double durationSeconds() const = 0;
    // Starts playback; false (with the reason in `error`) when the device refuses.
    virtual bool play(std::string& error) = 0;
    virtual void stop() = 0;
};

// Makes a player over `bytes`, or none with the decoder's or the device's
// reason in `error`.
using AudioPreviewPlayerFactory =
    std::function<std::unique_ptr<AudioPreviewPlayer>(std::string bytes, std::string& error)>;

std::unique_ptr<AudioPreviewPlayer> makeSoundFilePreviewPlayer(std::string bytes, std::string& error);

}  // namespace tovel::editor
