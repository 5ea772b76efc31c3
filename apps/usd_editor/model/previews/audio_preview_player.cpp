/*
 * Decodes a sound held in memory and feeds it to an SDL audio device on demand. The constructor
 * opens the bytes through libsndfile's virtual I/O callbacks, then opens a device that starts
 * paused; play() unpauses it, and from then on SDL calls pull() on its own thread for the next
 * frames. The decoder, its read position and the scratch buffer have no lock: they are set up
 * before the device runs, and stop() closes the device before the decoder is closed. A stopped
 * player cannot be started again. A failed construction shows in ready(), which the factory turns
 * into a null result.
 */
#include "apps/usd_editor/model/previews/audio_preview_player.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <SDL.h>
#include <sndfile.h>

namespace tovel::editor {
namespace {

// libsndfile reads the bytes through these, never beyond their end.
struct MemoryFile {
    std::string bytes;
    // Stays between 0 and bytes.size(): memorySeek clamps it and memoryRead advances it by what
    // was copied, so the count left in memoryRead is never negative.
    sf_count_t at = 0;
};

sf_count_t memoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t size = static_cast<sf_count_t>(file->bytes.size());
    sf_count_t target = offset;
    if (whence == SEEK_CUR) target = file->at + offset;
    if (whence == SEEK_END) target = size + offset;
    // With 100 bytes and at = 40, SEEK_CUR by -60 gives -20, which becomes 0; a seek past the end
    // lands on 100.
    file->at = std::clamp<sf_count_t>(target, 0, size);
    return file->at;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t left = static_cast<sf_count_t>(file->bytes.size()) - file->at;
    const sf_count_t taken = std::clamp<sf_count_t>(count, 0, left);
    std::memcpy(out, file->bytes.data() + file->at, static_cast<std::size_t>(taken));
    file->at += taken;
    return taken;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t memoryTell(void* user) { return static_cast<MemoryFile*>(user)->at; }

bool openAudioSubsystem(std::string& error) {
    static std::once_flag once;
    // Written once inside call_once and only read afterwards, so makers on several threads can
    // share it. A failure is remembered: later calls return the same text without trying again.
    static std::string failure;
    std::call_once(once, [] {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) failure = SDL_GetError();
    });
    error = failure;
    return failure.empty();
}

class SoundFilePreviewPlayer final : public AudioPreviewPlayer {
public:
    SoundFilePreviewPlayer(std::string bytes, std::string& error) {
        file_.bytes = std::move(bytes);
        SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
        sound_ = sf_open_virtual(&io, SFM_READ, &info_, &file_);
        if (sound_ == nullptr) {
            // A failed open leaves no handle to ask, so the null argument fetches the library's
            // error for the open itself.
            error = sf_strerror(nullptr);
            return;
        }
        if (info_.channels <= 0 || info_.samplerate <= 0) {
            error = "the sound has no channels or no sample rate";
            return;
        }
        if (!openAudioSubsystem(error)) return;
        SDL_AudioSpec wanted{};
        wanted.freq = info_.samplerate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = static_cast<Uint8>(std::min(info_.channels, 8));
        wanted.samples = 2048;
        wanted.callback = &SoundFilePreviewPlayer::pull;
        wanted.userdata = this;
        // With no allowed changes, SDL converts to the hardware's format itself, so pull() can
        // write floats at the file's own rate.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained_, 0);
        if (device_ == 0) {
            error = SDL_GetError();
            return;
        }
        ready_ = true;
    }

    ~SoundFilePreviewPlayer() override {
        stop();
        if (sound_ != nullptr) sf_close(sound_);
    }

    bool ready() const { return ready_; }

    double durationSeconds() const override {
        return info_.samplerate > 0 ? static_cast<double>(info_.frames) / info_.samplerate : 0.0;
    }

    bool play(std::string& error) override {
        if (device_ == 0) {
            error = "the audio device is closed";
            return false;
        }
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void stop() override {
        // Closing waits for a running callback: nothing reads the sound after.
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        device_ = 0;
    }

private:
    // The device's thread: the next frames, silence once the sound is over.
    static void pull(void* user, Uint8* stream, int length) {
        auto* self = static_cast<SoundFilePreviewPlayer*>(user);
        std::memset(stream, 0, static_cast<std::size_t>(length));
        const int channels = self->info_.channels;
        const int deviceChannels = self->obtained_.channels;
        // A request of 16384 bytes on two channels is 16384 / (4 * 2) = 2048 frames.
        const sf_count_t frames = length / static_cast<int>(sizeof(float) * std::max(deviceChannels, 1));
        self->scratch_.resize(static_cast<std::size_t>(frames * channels));
        const sf_count_t read = sf_readf_float(self->sound_, self->scratch_.data(), frames);
        auto* out = reinterpret_cast<float*>(stream);
        for (sf_count_t frame = 0; frame < read; ++frame) {
            for (int channel = 0; channel < deviceChannels; ++channel) {
                // A file of ten channels plays its first eight, as the device asks for eight at
                // most. The min keeps the index inside the file's frame.
                const int source = std::min(channel, channels - 1);
                out[frame * deviceChannels + channel] = self->scratch_[static_cast<std::size_t>(frame * channels + source)];
            }
        }
    }

    // libsndfile and the device hold pointers into this object, so a player must not move while
    // they are open.
    MemoryFile file_;
    SF_INFO info_{};
    SNDFILE* sound_ = nullptr;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec obtained_{};
    std::vector<float> scratch_;
    bool ready_ = false;
};

}  // namespace

std::unique_ptr<AudioPreviewPlayer> makeSoundFilePreviewPlayer(std::string bytes, std::string& error) {
    auto player = std::make_unique<SoundFilePreviewPlayer>(std::move(bytes), error);
    // Destroying the rejected player closes whatever its constructor had opened; `error` already
    // holds the reason.
    if (!player->ready()) return nullptr;
    return player;
}

}  // namespace tovel::editor
