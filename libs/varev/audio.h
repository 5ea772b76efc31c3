// varev audio: stereo/mono float output on the SDL2 audio device.
//
// Push model (no stream callback): a producer thread asks saudio_expect()
// how many frames the device can take now and hands them to saudio_push();
// the device consumes them at its sample rate. Callback model: give
// stream_cb and the device pulls frames on its own thread instead.
// Samples are interleaved 32-bit floats, one value per channel per frame.
//
// saudio_setup/saudio_shutdown belong to one thread; saudio_expect and
// saudio_push may be called from any one other thread while the device is up.
//
// Without a sound device saudio_setup reports one line through the logger,
// ending "playing without sound", and saudio_isvalid() stays false; the
// sound library's own error printing is silenced so that line is the only one.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "libs/varev/log.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct saudio_desc {
    int sample_rate;   // 0: 44100
    int num_channels;  // 0: 1; at most 8
    int buffer_frames; // device buffer; 0: 2048. The push queue holds two buffers.
    void (*stream_cb)(float* buffer, int num_frames, int num_channels);
    void (*stream_userdata_cb)(float* buffer, int num_frames, int num_channels, void* user_data);
    void* user_data;
    varev_logger logger;
} saudio_desc;

void saudio_setup(const saudio_desc* desc);
void saudio_shutdown(void);
bool saudio_isvalid(void); // false when no audio device could be opened
void* saudio_userdata(void);
int saudio_sample_rate(void);
int saudio_buffer_frames(void);
int saudio_channels(void);
bool saudio_suspended(void);
// Frames the device can take now (push model); 0 when not valid.
int saudio_expect(void);
// Queues up to num_frames frames (num_frames * channels floats); returns the
// number of frames taken, never more than saudio_expect() allowed.
int saudio_push(const float* frames, int num_frames);

#ifdef __cplusplus
}
#endif
