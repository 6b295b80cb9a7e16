// The scaling query (86): the driver answers the compensation blocks of the
// path marked "scaling queried" in the topology it is sent, from the scalings
// the model gives that display. Answers config/scaling_query.cpp.
#include "sim/escapes.h"
#include "sim/topology.h"

namespace kelp::sim {

bool AnswerScalingQuery(KmdContext& context, config::ScalingQueryWire& payload) {
    config::DriverTopology& topology = payload.topology;
    for (std::size_t i = 0; i < config::kMaxDriverPaths && i < topology.pathCount; ++i) {
        config::DriverPath& path = topology.paths[i];
        if (path.modeInfoType != config::kPathScalingQueried) continue;
        // A display outside the arrangement answers the scalings it had
        // when it left, or the driver's defaults; one the driver does not
        // know answers none.
        SimScaling scaling{0, 0, 0, 0, 0};
        if (const SimTopologyPath* model = FindTopologyPath(context.model, path.uid)) {
            scaling = model->scaling;
        } else if (const auto parked = context.model.apply.parkedScaling.find(path.uid);
                   parked != context.model.apply.parkedScaling.end()) {
            scaling = parked->second;
        } else if (context.model.FindDisplay(path.uid) != nullptr) {
            scaling = SimScaling{};
        }
        WriteScalings(path.mode, scaling);
    }
    payload.status = 0;
    return true;
}

}  // namespace kelp::sim
