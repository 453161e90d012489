#include "sound/audio_output.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/debug_log.h"
#include "sound/mixer.h"

std::atomic<int> audio_enabled(0);
std::atomic<int> audio_starting(0);

namespace
{
PaStream* audio_stream = nullptr;

const int frames_per_buffer = 1024;
const double sample_rate = 44100.0;

// ALSA's error handler and JACK's message callbacks (see their headers). Both libraries
// come with PortAudio, so their set-up functions are looked up in the running process
// rather than linked: whichever is not there is simply left alone.
typedef void (*alsa_error_handler)(const char* file, int line, const char* function, int err, const char* fmt, ...);
typedef int (*alsa_set_error_handler)(alsa_error_handler handler);
typedef void (*jack_message_function)(const char* message);
typedef void (*jack_set_message_function)(jack_message_function function);

void alsa_message(const char* file, int line, const char* function, int err, const char* fmt, ...)
{
    if (kelv_debug_level <= 1)
        return;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt ? fmt : "", args);
    va_end(args);
    if (err != 0)
        kelv_client_debug_printf("ALSA lib %s:%d:(%s) %s: %s\n", file ? file : "", line, function ? function : "",
                                 text, strerror(err < 0 ? -err : err));
    else
        kelv_client_debug_printf("ALSA lib %s:%d:(%s) %s\n", file ? file : "", line, function ? function : "", text);
}

void jack_message(const char* message)
{
    if (kelv_debug_level > 1)
        kelv_client_debug_printf("JACK: %s\n", message ? message : "");
}

// The sound libraries print what they find while PortAudio probes the devices (dozens of
// lines on a machine without a sound card) to the terminal by default: send it to the
// debug log instead.
void route_library_messages()
{
    static bool routed = false;
    if (routed)
        return;
    routed = true;
    if (auto set_alsa = reinterpret_cast<alsa_set_error_handler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
        set_alsa(alsa_message);
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
        if (auto set_jack = reinterpret_cast<jack_set_message_function>(dlsym(RTLD_DEFAULT, name)))
            set_jack(jack_message);
}
}

void report_audio_error(const char* function_name, const char* message, int code)
{
    if (kelv_debug_level > 1)
    {
        if (code != 0)
            kelv_client_debug_printf("Error in %s(), '%s' - err code %d '%s'.\n", function_name, message, code,
                                     Pa_GetErrorText(code));
        else
            kelv_client_debug_printf("Error in %s() - %s.\n", function_name, message);
    }
    Pa_Terminate();
}

int start_audio_internal()
{
    route_library_messages();
    PaError err = Pa_Initialize();
    if (err != paNoError)
    {
        report_audio_error("start_audio_internal", "unable to initialize", err);
        return 0;
    }
    PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice)
    {
        report_audio_error("start_audio_internal", "no device available", 0);
        return 0;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (!info)
    {
        report_audio_error("start_audio_internal", "bad device index", 0);
        return 0;
    }

    PaStreamParameters output;
    output.device = device;
    output.channelCount = 2;
    output.sampleFormat = paInt16;
    output.suggestedLatency = info->defaultLowOutputLatency;
    output.hostApiSpecificStreamInfo = nullptr;
    if (kelv_debug_level > 1)
    {
        kelv_client_debug_printf("Requested output latency = %.4f seconds.\n", output.suggestedLatency);
        kelv_client_debug_printf("%d frames per buffer.\n", frames_per_buffer);
    }

    err = Pa_OpenStream(&audio_stream, nullptr, &output, sample_rate, frames_per_buffer, paClipOff | paDitherOff,
                        audio_stream_callback, nullptr);
    if (err != paNoError)
    {
        report_audio_error("start_audio_internal", "unable to open stream", err);
        return 0;
    }
    err = Pa_StartStream(audio_stream);
    if (err != paNoError)
    {
        report_audio_error("start_audio_internal", "unable to start stream", err);
        return 0;
    }
    return 1;
}

int start_audio()
{
    if (audio_starting.load())
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in start_audio(), startup already in progress.\n");
        return 0;
    }
    if (audio_enabled.load())
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in start_audio(), audio already enabled.\n");
        return 0;
    }
    // Audio is off here, so every leftover source goes.
    kelv_mixer_release_sources();
    audio_enabled.store(1);
    // Raised before the stream starts, so the first callback is what lowers it.
    audio_starting.store(1);
    int ok = start_audio_internal();
    if (!ok)
    {
        // A failed start must leave nothing behind that would refuse the next try.
        audio_enabled.store(0);
        audio_starting.store(0);
        audio_stream = nullptr;
    }
    return ok;
}

void release_audio()
{
    if (!audio_stream)
        return;
    PaError err = Pa_StopStream(audio_stream);
    if (err != paNoError)
    {
        report_audio_error("release_audio", "unable to stop stream", err);
        return;
    }
    err = Pa_CloseStream(audio_stream);
    if (err != paNoError)
    {
        report_audio_error("release_audio", "unable to close stream", err);
        return;
    }
    audio_stream = nullptr;
}

void stop_audio()
{
    if (!audio_enabled.load())
    {
        if (kelv_debug_level > 1)
            kelv_client_debug_printf("Error in stop_audio(), audio not enabled.\n");
        return;
    }
    audio_enabled.store(0);
    release_audio();
    // A stream stopped before its first callback must not block the next start.
    audio_starting.store(0);
    kelv_mixer_release_sources();
}

int audio_stream_callback(const void* input, void* output, unsigned long frame_count,
                          const PaStreamCallbackTimeInfo* time_info, PaStreamCallbackFlags status_flags,
                          void* user_data)
{
    (void)input;
    (void)time_info;
    (void)status_flags;
    (void)user_data;
    short* out = static_cast<short*>(output);
    for (unsigned long i = 0; i < frame_count; i++)
    {
        kelv_mixer_mix_frame(&out[2 * i], &out[2 * i + 1]);
    }
    audio_starting.store(0);
    return audio_enabled.load() ? paContinue : paComplete;
}
