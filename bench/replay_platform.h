// A platform that hands every call to another one (the simulated machine)
// and, while recording, keeps each call with its arguments so that the same
// calls can be made again straight against that platform, without the
// service: what a Get costs the platform alone. Calls made through it count
// as the platform's in the allocation counter (bench::PlatformScope), so the
// service's own allocations are counted apart.
//
// Handles the platform answers during a recording (keys, device contexts,
// adapters, kernel objects, modules, device information sets) are bound to
// what the same call answers in a replay, so a replayed call uses the handle
// its own replay opened.
#pragma once

#include "platform/platform.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kelp::bench {

class ReplayPlatform;

// The calls of one recording, ready to be made again.
class PlatformReplay {
public:
    enum Kind : std::size_t { Key, Kernel, Module, Adapter, Dc, InfoSet, kKinds };

    explicit PlatformReplay(platform::Platform& target) : target_(target) {}

    // Makes every recorded call once, in order.
    void Run();
    std::size_t size() const noexcept { return steps_.size(); }

    platform::Platform& target() noexcept { return target_; }
    std::uint64_t Map(Kind kind, std::uint64_t recorded) const;
    void Bind(Kind kind, std::uint64_t recorded, std::uint64_t replayed);

private:
    friend class ReplayPlatform;
    platform::Platform& target_;
    std::vector<std::function<void(PlatformReplay&)>> steps_;
    // A recording opens few handles: a short list each is quicker than a map.
    std::array<std::vector<std::pair<std::uint64_t, std::uint64_t>>, kKinds> handles_;
};

class ReplayPlatform final : public platform::Platform {
public:
    explicit ReplayPlatform(platform::Platform& target);
    ~ReplayPlatform() override;

    // Starts keeping calls (dropping any kept before); Stop hands them out.
    void Record();
    std::unique_ptr<PlatformReplay> Stop();
    bool recording() const noexcept { return replay_ != nullptr; }
    void Keep(std::function<void(PlatformReplay&)> step);

    platform::Platform& target() noexcept { return target_; }

    platform::Registry& registry() override;
    platform::KernelObjects& kernelObjects() override;
    platform::Modules& modules() override;
    platform::SystemInfo& systemInfo() override;
    platform::Messages& messages() override;
    platform::ThreadState& thread() override;
    platform::Security& security() override;
    platform::KernelThunks& kernelThunks() override;
    platform::DeviceContexts& deviceContexts() override;
    platform::DeviceInterfaces& deviceInterfaces() override;
    platform::DisplayDevices& displayDevices() override;
    platform::Locale& locale() override;
    platform::DisplayConfig& displayConfig() override;
    platform::GraphicsProbes& graphicsProbes() override;

    struct Parts;

private:
    platform::Platform& target_;
    std::unique_ptr<PlatformReplay> replay_;
    std::unique_ptr<Parts> parts_;
};

}  // namespace kelp::bench
