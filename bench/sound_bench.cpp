// Sound costs: decoding one second of Ogg audio with Tremor, and the mixer's cost per
// second of output with eight sample sources playing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/audio_output.h"
#include "sound/mixer.h"
#include "sound/ogg_decoder.h"

namespace
{
// Writes one second of 44.1 kHz pink noise with the given channel count to an Ogg file in a fresh
// temporary directory by running sox, and returns its path, or an empty string if the directory
// cannot be made or sox exits non-zero.
std::string make_second_of_audio(int channels)
{
    char dir[] = "/tmp/tessel-soundbench-XXXXXX";
    if (!mkdtemp(dir))
        return std::string();
    std::string path = std::string(dir) + "/second_" + std::to_string(channels) + ".ogg";
    std::string cmd = "sox -n -r 44100 -c " + std::to_string(channels) + " '" + path +
                      "' synth 1 pinknoise vol 0.3 2>/dev/null";
    if (system(cmd.c_str()) != 0)
        return std::string();
    return path;
}

void BM_DecodeOneSecond(benchmark::State& state)
{
    const int channels = (int)state.range(0);
    std::string path = make_second_of_audio(channels);
    if (path.empty())
    {
        state.SkipWithError("sox could not make the test file");
        return;
    }
    for (auto _ : state)
    {
        kelv_decoded_audio out;
        int result = kelv_ogg_decode_from_file_to_memory(path.c_str(), 1764000, &out);
        if (result != 0)
        {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data);
        // Each decoded buffer is released inside the loop, so memory does not grow across
        // iterations.
        free(out.data);
    }
    state.SetLabel(channels == 1 ? "mono, 1 s of audio per iteration" : "stereo, 1 s of audio per iteration");
    // The directory is everything before the last slash; the file is unlinked first because rmdir
    // only removes an empty directory.
    std::string dir = path.substr(0, path.rfind('/'));
    unlink(path.c_str());
    rmdir(dir.c_str());
}
BENCHMARK(BM_DecodeOneSecond)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// 44100 frames (one second of output) with a given number of long sample sources.
void BM_MixOneSecond(benchmark::State& state)
{
    const int sources = (int)state.range(0);
    // 705600 bytes of fixed, repeatable data: byte i is the low byte of (i * 7919) >> 3, so i = 1
    // gives 989, stored as 221.
    std::vector<unsigned char> pcm(4 * 44100 * 4);
    for (size_t i = 0; i < pcm.size(); i++)
        pcm[i] = (unsigned char)(i * 7919u >> 3);
    audio_enabled.store(1);
    for (auto _ : state)
    {
        // Starting the sources is kept out of the timing; only the 44100 frame mixes are measured.
        state.PauseTiming();
        for (int s = 0; s < sources; s++)
        {
            // Odd-numbered sources are stereo and even ones mono, so 8 sources give four of each,
            // and 0 sources times the mixer with nothing playing.
            if (s % 2)
                kelv_mixer_play<kelv_stereo_sample_sound>(pcm.data(), (int)pcm.size(), nullptr);
            else
                kelv_mixer_play<kelv_mono_sample_sound>(pcm.data(), (int)pcm.size(), nullptr);
        }
        state.ResumeTiming();
        short l = 0, r = 0;
        for (int f = 0; f < 44100; f++)
        {
            kelv_mixer_mix_frame(&l, &r);
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(r);
        }
        state.PauseTiming();
        // Each iteration's sources are released outside the timing, with the flag cleared
        // meanwhile, so every iteration starts from the same number of sources.
        audio_enabled.store(0);
        kelv_mixer_release_sources();
        audio_enabled.store(1);
        state.ResumeTiming();
    }
    // Leaves the mixer disabled and empty once the benchmark ends.
    audio_enabled.store(0);
    kelv_mixer_release_sources();
    state.SetLabel("1 s of output per iteration");
}
BENCHMARK(BM_MixOneSecond)->Arg(0)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
