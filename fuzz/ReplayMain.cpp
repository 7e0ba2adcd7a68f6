// Runs a fuzz target's entry point over files and directories of inputs, without libFuzzer:
// the regression test of each target in the ordinary builds (any compiler). A failing check
// aborts with the input's name printed first.
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> Inputs(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
        } else if (std::filesystem::exists(arg)) {
            files.push_back(arg);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// An input that makes a target allocate without bound fails the replay instead of taking
// the machine's memory: the sanitizers' own limit, or an address-space limit without them.
extern "C" const char* __asan_default_options() {
    return "hard_rss_limit_mb=3072:allocator_may_return_null=1";
}

#if defined(__SANITIZE_ADDRESS__)
#define PRESSGLINT_REPLAY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRESSGLINT_REPLAY_ASAN 1
#endif
#endif

int main(int argc, char** argv) {
#ifndef PRESSGLINT_REPLAY_ASAN
    const rlimit limit{std::uint64_t{3} << 30, std::uint64_t{3} << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
    LLVMFuzzerInitialize(&argc, &argv);
    const std::vector<std::filesystem::path> files = Inputs(argc, argv);
    if (files.empty()) {
        std::fprintf(stderr, "no inputs\n");
        return 1;
    }
    for (const auto& file : files) {
        std::fprintf(stderr, "input %s\n", file.c_str());
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::fprintf(stderr, "%zu inputs passed\n", files.size());
    return 0;
}
