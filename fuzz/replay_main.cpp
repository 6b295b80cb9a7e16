// The replay driver linked with each target when libFuzzer is not used: runs
// every file of the corpus, then a fixed number of inputs made from them by
// a seeded generator (mutations of the seeds and plain random bytes), so that
// every ctest run, with or without the sanitizers, exercises the same inputs.
//
//   <target>_replay [--runs N] [--seed S] [--max-len L] <file or folder>...
//
// When an input fails, it is written to "crash-<target>-<n>" in the working
// folder before the process ends, for a rerun with that file as argument.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define KELP_FUZZ_DEATH_CALLBACK 1
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

// The input being run, saved when the process dies on it.
const Bytes* g_current = nullptr;
std::string g_crashName;

void SaveCurrent() {
    if (g_current == nullptr || g_crashName.empty()) return;
    if (std::FILE* out = std::fopen(g_crashName.c_str(), "wb")) {
        std::fwrite(g_current->data(), 1, g_current->size(), out);
        std::fclose(out);
        std::fprintf(stderr, "replay: input saved as %s\n", g_crashName.c_str());
    }
}

extern "C" void OnSignal(int signal) {
    SaveCurrent();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// splitmix64: small, fast, and the same sequence everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. bound-1 (0 when bound is 0).
    std::size_t Below(std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(Next() % bound); }

private:
    std::uint64_t state_;
};

// Values that sit on the edges of counts, sizes and signed fields.
constexpr std::uint32_t kInteresting[] = {0,          1,          2,          3,          4,          0x7F,
                                          0x80,       0xFF,       0x100,      0x7FFF,     0x8000,     0xFFFF,
                                          0x10000,    0x4000,     0x4001,     0x7FFFFFFF, 0x80000000, 0xFFFFFFFE,
                                          0xFFFFFFFF, 24,         31,         32};

void Mutate(Bytes& input, const std::vector<Bytes>& seeds, Random& random, std::size_t maxLen) {
    const std::size_t rounds = 1 + random.Below(6);
    for (std::size_t round = 0; round < rounds; ++round) {
        switch (random.Below(8)) {
        case 0:  // flip a bit
            if (!input.empty()) input[random.Below(input.size())] ^= static_cast<std::uint8_t>(1u << random.Below(8));
            break;
        case 1:  // a random byte
            if (!input.empty()) input[random.Below(input.size())] = static_cast<std::uint8_t>(random.Next());
            break;
        case 2:  // an edge value, little-endian, 1, 2 or 4 bytes wide
        case 3: {
            if (input.empty()) break;
            const std::uint32_t value = kInteresting[random.Below(std::size(kInteresting))];
            const std::size_t width = std::size_t{1} << random.Below(3);
            const std::size_t at = random.Below(input.size());
            for (std::size_t i = 0; i < width && at + i < input.size(); ++i) {
                input[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
            }
            break;
        }
        case 4: {  // insert random bytes
            const std::size_t at = random.Below(input.size() + 1);
            const std::size_t count = 1 + random.Below(16);
            Bytes extra(count);
            for (auto& b : extra) b = static_cast<std::uint8_t>(random.Next());
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
            break;
        }
        case 5: {  // erase a range
            if (input.empty()) break;
            const std::size_t at = random.Below(input.size());
            const std::size_t count = 1 + random.Below(std::min<std::size_t>(16, input.size() - at));
            input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                        input.begin() + static_cast<std::ptrdiff_t>(at + count));
            break;
        }
        case 6: {  // splice in the tail of another seed
            if (seeds.empty()) break;
            const Bytes& other = seeds[random.Below(seeds.size())];
            const std::size_t at = random.Below(input.size() + 1);
            const std::size_t from = random.Below(other.size() + 1);
            input.resize(at);
            input.insert(input.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
            break;
        }
        default:  // truncate
            if (!input.empty()) input.resize(random.Below(input.size()));
            break;
        }
    }
    if (input.size() > maxLen) input.resize(maxLen);
}

bool ReadFile(const std::filesystem::path& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void Run(const Bytes& input) {
    g_current = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    g_current = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t runs = 0;
    std::uint64_t seed = 1;
    std::size_t maxLen = 4096;
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::strtoull(argv[++i], nullptr, 0);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 0);
        } else if (arg == "--max-len" && i + 1 < argc) {
            maxLen = std::strtoull(argv[++i], nullptr, 0);
        } else {
            paths.emplace_back(arg);
        }
    }
    const std::string target = std::filesystem::path(argv[0]).filename().string();

    std::signal(SIGABRT, OnSignal);
    std::signal(SIGSEGV, OnSignal);
#if defined(KELP_FUZZ_DEATH_CALLBACK)
    __sanitizer_set_death_callback(SaveCurrent);
#endif

    std::vector<Bytes> seeds;
    for (const auto& path : paths) {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
            // Directory order differs between file systems; the run must not.
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(path);
        }
        for (const auto& file : files) {
            Bytes bytes;
            if (!ReadFile(file, bytes)) {
                std::fprintf(stderr, "replay: cannot read %s\n", file.string().c_str());
                return 2;
            }
            g_crashName = "crash-" + target + "-" + file.filename().string();
            Run(bytes);
            seeds.push_back(std::move(bytes));
        }
    }

    Random random(seed);
    for (std::size_t n = 0; n < runs; ++n) {
        Bytes input;
        if (seeds.empty() || random.Below(4) == 0) {
            input.resize(random.Below(std::min<std::size_t>(maxLen, 512) + 1));
            for (auto& b : input) b = static_cast<std::uint8_t>(random.Next());
        } else {
            input = seeds[random.Below(seeds.size())];
            Mutate(input, seeds, random, maxLen);
        }
        g_crashName = "crash-" + target + "-" + std::to_string(n);
        Run(input);
    }
    std::printf("%s: %zu corpus inputs and %zu generated inputs passed\n", target.c_str(), seeds.size(), runs);
    return 0;
}
