// Audio output: one 44100 Hz stereo 16-bit stream on the default output device,
// filled by the mixer from PortAudio's callback thread.
#pragma once

#include <atomic>

#include <portaudio.h>

// 1 while audio output is meant to run.
extern std::atomic<int> audio_enabled;
// 1 from the start of the stream until its first callback has run (or a stop).
extern std::atomic<int> audio_starting;

// 1 on success, 0 on failure (logged; sound can be switched on again later).
int start_audio();
// The PortAudio part of the start.
int start_audio_internal();
void stop_audio();
// Stops and closes the stream without changing audio_enabled (also at exit).
void release_audio();
void report_audio_error(const char* function_name, const char* message, int code);

int audio_stream_callback(const void* input, void* output, unsigned long frame_count,
                          const PaStreamCallbackTimeInfo* time_info, PaStreamCallbackFlags status_flags,
                          void* user_data);
