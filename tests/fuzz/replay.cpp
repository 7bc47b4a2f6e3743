// Runs a harness over saved inputs, without libFuzzer: every file of the folders it was built
// with (seeds and saved findings) or the files and folders named on the command line. Each
// input's name is printed before it runs, so that a fault names the input that caused it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

void collect(const std::filesystem::path& path, std::vector<std::filesystem::path>& inputs)
{
    if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                inputs.push_back(entry.path());
        }
    } else if (std::filesystem::exists(path)) {
        inputs.push_back(path);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> places;
    for (int i = 1; i < argc; ++i)
        places.emplace_back(argv[i]);
#ifdef KV_FUZZ_INPUT_DIRS
    if (places.empty()) {
        std::istringstream dirs(KV_FUZZ_INPUT_DIRS);
        for (std::string dir; std::getline(dirs, dir, ':');)
            places.push_back(dir);
    }
#endif
    std::vector<std::filesystem::path> inputs;
    for (const std::string& place : places)
        collect(place, inputs);
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        fprintf(stderr, "no inputs to replay\n");
        return 1;
    }

    int initArgc = 1;
    char** initArgv = argv;
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&initArgc, &initArgv);
    for (const std::filesystem::path& input : inputs) {
        printf("replay %s\n", input.c_str());
        fflush(stdout);
        std::ifstream file(input, std::ios::binary);
        const std::vector<char> bytes(
            (std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
