// Replays fuzz inputs without libFuzzer: every file under the folders given goes through the target
// once, in name order, so a fault once found stays fixed in the default test suite. A target's failed
// check aborts, which fails the run with the input's name printed just before.
//   replay_<target> <folder>...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> InputsUnder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::filesystem::filesystem_error("cannot open", path,
                                                std::make_error_code(std::errc::io_error));
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <input folder>...\n", argv[0]);
        return 2;
    }
    try {
        std::size_t replayed = 0;
        for (int i = 1; i < argc; ++i) {
            for (const std::filesystem::path& input : InputsUnder(argv[i])) {
                std::printf("%s\n", input.c_str());
                std::fflush(stdout);
                const std::vector<std::uint8_t> bytes = ReadAll(input);
                // an empty input still gets a valid pointer, as libFuzzer gives
                const std::uint8_t none = 0;
                LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
                ++replayed;
            }
        }
        if (replayed == 0) {
            std::fprintf(stderr, "no inputs in the folders given\n");
            return 1;
        }
        std::printf("replayed %zu inputs\n", replayed);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
