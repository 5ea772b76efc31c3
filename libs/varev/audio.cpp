#include "libs/varev/audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "libs/varev/detail/report.hpp"

namespace {

constexpr const char* kTag = "audio";

struct Audio {
    bool valid = false;
    saudio_desc desc{};
    SDL_AudioDeviceID device = 0;
    int capacity_frames = 0;
    // saudio_push may race saudio_expect from another thread; the pair
    // (queued size, queue) must be read and written as one step.
    std::mutex push_mutex;
};

Audio a;

void SDLCALL pull(void*, Uint8* stream, int len) {
    auto* out = reinterpret_cast<float*>(stream);
    int channels = a.desc.num_channels;
    int frames = len / int(sizeof(float)) / channels;
    std::fill(out, out + frames * channels, 0.0f);
    if (a.desc.stream_cb) a.desc.stream_cb(out, frames, channels);
    else if (a.desc.stream_userdata_cb) a.desc.stream_userdata_cb(out, frames, channels, a.desc.user_data);
}

void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// SDL loads ALSA itself, and ALSA prints every error of its own straight to
// standard error: on a machine without a sound card that is eight lines of
// configuration failures before SDL gives up. A no-op error handler, set in
// the same loaded library before SDL opens it, keeps them quiet; the failure
// is still reported once, through the logger. The library stays loaded for
// the life of the process, so the handler outlives SDL's own load and unload.
// Nothing changes where ALSA is absent or never used.
void silence_alsa_errors() {
    static std::once_flag once;
    std::call_once(once, [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (alsa == nullptr) return;
        using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetErrorHandler = int (*)(ErrorHandler);
        auto* set_handler = reinterpret_cast<SetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        if (set_handler != nullptr) set_handler(&ignore_alsa_error);
    });
}

int queued_frames() {
    Uint32 bytes = SDL_GetQueuedAudioSize(a.device);
    return int(bytes / (sizeof(float) * Uint32(a.desc.num_channels)));
}

} // namespace

extern "C" {

void saudio_setup(const saudio_desc* desc) {
    if (a.valid) return;
    saudio_desc d = desc ? *desc : saudio_desc{};
    if (d.sample_rate <= 0) d.sample_rate = 44100;
    if (d.num_channels <= 0) d.num_channels = 1;
    if (d.buffer_frames <= 0) d.buffer_frames = 2048;
    if (d.num_channels > 8) {
        VAREV_REPORT(d.logger, kTag, VAREV_LOG_ERROR, 1, "saudio_setup: at most 8 channels");
        return;
    }
    // SDL's audio brings up its event subsystem, which would otherwise take
    // SIGINT and SIGTERM for itself. A process whose window SDL already runs
    // keeps the handlers it has; any other host (a viewport server, an
    // embedding application) keeps its own signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    silence_alsa_errors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        const std::string message =
            std::string("saudio_setup: SDL audio could not start (") + SDL_GetError() + "); playing without sound";
        VAREV_REPORT(d.logger, kTag, VAREV_LOG_ERROR, 2, message.c_str());
        return;
    }
    a.desc = d;
    SDL_AudioSpec want{};
    want.freq = d.sample_rate;
    want.format = AUDIO_F32SYS;
    want.channels = Uint8(d.num_channels);
    want.samples = Uint16(std::min(d.buffer_frames, 32768));
    bool callback = d.stream_cb || d.stream_userdata_cb;
    want.callback = callback ? pull : nullptr;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the hardware wants, so the
    // rate and channel count the caller produces are the ones it asked for.
    a.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (a.device == 0) {
        const std::string message = std::string("saudio_setup: no audio device could be opened (") + SDL_GetError() +
                                    "); playing without sound";
        VAREV_REPORT(d.logger, kTag, VAREV_LOG_ERROR, 3, message.c_str());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        a.desc = saudio_desc{};
        return;
    }
    a.capacity_frames = 2 * d.buffer_frames;
    a.valid = true;
    SDL_PauseAudioDevice(a.device, 0);
}

void saudio_shutdown(void) {
    if (!a.valid) return;
    a.valid = false;
    SDL_CloseAudioDevice(a.device);
    a.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    a.desc = saudio_desc{};
}

bool saudio_isvalid(void) { return a.valid; }
void* saudio_userdata(void) { return a.desc.user_data; }
int saudio_sample_rate(void) { return a.valid ? a.desc.sample_rate : 0; }
int saudio_buffer_frames(void) { return a.valid ? a.desc.buffer_frames : 0; }
int saudio_channels(void) { return a.valid ? a.desc.num_channels : 0; }
bool saudio_suspended(void) { return a.valid && SDL_GetAudioDeviceStatus(a.device) != SDL_AUDIO_PLAYING; }

int saudio_expect(void) {
    if (!a.valid || a.desc.stream_cb || a.desc.stream_userdata_cb) return 0;
    std::lock_guard<std::mutex> lock(a.push_mutex);
    return std::max(0, a.capacity_frames - queued_frames());
}

int saudio_push(const float* frames, int num_frames) {
    if (!a.valid || !frames || num_frames <= 0 || a.desc.stream_cb || a.desc.stream_userdata_cb) return 0;
    std::lock_guard<std::mutex> lock(a.push_mutex);
    int take = std::min(num_frames, std::max(0, a.capacity_frames - queued_frames()));
    if (take == 0) return 0;
    Uint32 bytes = Uint32(take) * Uint32(a.desc.num_channels) * Uint32(sizeof(float));
    if (SDL_QueueAudio(a.device, frames, bytes) != 0) return 0;
    return take;
}

} // extern "C"
