// The scaling query (86): the driver answers the compensation blocks of the
// path marked "scaling queried" in the topology it is sent, from the scalings
// the model gives that display. Answers features/scaling_query.cpp.
#include "sim/escapes.h"
#include "sim/topology.h"

namespace kelp::sim {

using driver::ByteView;

bool AnswerScalingQuery(KmdContext& context, ByteView payload) {
    constexpr std::uint32_t kScalingQueried = 4;
    ByteView topology = payload.sub(8, kSimTopologySize);
    const std::uint32_t count = topology.u32(0);
    for (std::size_t i = 0; i < 3 && i < count; ++i) {
        ByteView path = topology.sub(16 + kSimPathSize * i, kSimPathSize);
        if (path.u32(12) != kScalingQueried) continue;
        const std::uint32_t uid = path.u32(4);
        // A display outside the arrangement answers the scalings it had
        // when it left, or the driver's defaults; one the driver does not
        // know answers none.
        SimScaling scaling{0, 0, 0, 0, 0};
        if (const SimTopologyPath* model = FindTopologyPath(context.model, uid)) {
            scaling = model->scaling;
        } else if (const auto parked = context.model.apply.parkedScaling.find(uid);
                   parked != context.model.apply.parkedScaling.end()) {
            scaling = parked->second;
        } else if (context.model.FindDisplay(uid) != nullptr) {
            scaling = SimScaling{};
        }
        ByteView mode = path.sub(16, 144);
        WriteCompensation(mode.sub(18, 42), scaling.caps, 0, 0);
        WriteCompensation(mode.sub(60, 42), scaling.current, scaling.customX, scaling.customY);
        WriteCompensation(mode.sub(102, 42), scaling.preferred, 0, 0);
    }
    payload.u32(4) = 0;
    return true;
}

}  // namespace kelp::sim
