// The scaling query (86): the driver answers the compensation blocks of the
// path marked "scaling queried" in the topology it is sent, from the scalings
// the model gives that display. Answers features/scaling_query.cpp.
#include "sim/escapes.h"
#include "sim/topology.h"

namespace kelp::sim {

bool AnswerScalingQuery(KmdContext& context, config::ScalingQueryWire& payload) {
    config::DriverTopology& topology = payload.topology;
    for (std::size_t i = 0; i < config::kMaxDriverPaths && i < topology.pathCount; ++i) {
        config::DriverPath& path = topology.paths[i];
        if (path.modeInfoType != config::kPathScalingQueried) continue;
        const SimTopologyPath* model = FindTopologyPath(context.model, path.uid);
        WriteScalings(path.mode, model != nullptr ? model->scaling : SimScaling{0, 0, 0, 0, 0});
    }
    payload.status = 0;
    return true;
}

}  // namespace kelp::sim
