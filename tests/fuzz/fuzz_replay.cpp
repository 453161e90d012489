// The fuzz targets' main outside the fuzzer: every file named on the command line, or found
// in a folder named there, is given once to the target, in name order. A broken promise
// aborts as under the fuzzer; a clean pass prints how many inputs ran. This is how the
// committed seed inputs run as plain tests in every build.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
bool read_whole(const std::string& path, std::vector<uint8_t>& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0)
        out.insert(out.end(), block, block + got);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

void collect(const std::string& path, std::vector<std::string>& files)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
    {
        files.push_back(path); // reported as unreadable below
        return;
    }
    if (!S_ISDIR(st.st_mode))
    {
        files.push_back(path);
        return;
    }
    DIR* dir = opendir(path.c_str());
    if (!dir)
    {
        files.push_back(path);
        return;
    }
    std::vector<std::string> found;
    while (dirent* entry = readdir(dir))
    {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            found.push_back(path + "/" + name);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    for (const std::string& f : found)
        collect(f, files);
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++)
        collect(argv[i], files);
    if (files.empty())
    {
        std::fprintf(stderr, "replay: no inputs given\n");
        return 2;
    }
    std::vector<uint8_t> input;
    for (const std::string& path : files)
    {
        if (!read_whole(path, input))
        {
            std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
            return 2;
        }
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), input.size());
        // A copy of exactly the input's size, so that a read past its end is caught by the
        // address sanitizer as it would be under the fuzzer.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[input.size()]);
        std::copy(input.begin(), input.end(), exact.get());
        LLVMFuzzerTestOneInput(exact.get(), input.size());
    }
    std::printf("replay: %zu inputs ran\n", files.size());
    return 0;
}
