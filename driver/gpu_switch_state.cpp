#include "driver/gpu_switch_state.h"

#include "driver/escape.h"
#include "platform/registry_key.h"
#include "wire/identity.h"

namespace kelp::driver {

namespace {

constexpr std::uint32_t kSwitchableArrangementA = 1;
constexpr std::uint32_t kSwitchableArrangementB = 2;

}  // namespace

Result GetGpuSwitchState(const Context& ctx, OVO_GPU_SWITCH_STATE_DATA& block) {
    // An unreadable key counts as a system without a second adapter: the
    // driver is asked all the same.
    const platform::RegKey key =
        platform::RegKey::Open(ctx.platform().registry(), platform::kHkeyLocalMachine, kServiceKey, platform::kKeyRead);
    const std::uint32_t adapterType = key ? key.ReadDword(kAdapterTypeValue).value_or(0) : 0;
    const std::uint32_t inProgress = key ? key.ReadDword("GPUSwitchInProgress").value_or(0) : 0;
    // The flag counts only with adapter type 1 or 2; type 0 or 3 goes on to the escape even when
    // it is 1.
    if ((adapterType == kSwitchableArrangementA || adapterType == kSwitchableArrangementB) && inProgress == 1) {
        block.switchInProgress = 1;
        return Result::Status(E_FAIL);
    }

    auto payload = NewPayload<GpuSwitchStateWire>();
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    block.switchInProgress = 0;
    block.state = static_cast<std::uint8_t>(payload.state);
    switch (payload.state) {
    case 1:
        block.ready1 = block.ready2 = 1;
        break;
    case 2:
        block.state2Value = static_cast<std::uint8_t>(payload.value);
        // Readiness 1 sets both flags, 2 only the first; other values leave both as the caller
        // passed them.
        if (payload.readiness == 1) block.ready1 = block.ready2 = 1;
        if (payload.readiness == 2) block.ready1 = 1;
        break;
    case 3:
    case 4:
        // State 3 gives 1 and state 4 gives 2; unlike in state 2, readiness 2 sets no flag here.
        block.subState = payload.state == 3 ? 1 : 2;
        if (payload.readiness == 1) block.ready1 = block.ready2 = 1;
        break;
    default:
        break;
    }
    return Result::Ok();
}

}  // namespace kelp::driver
