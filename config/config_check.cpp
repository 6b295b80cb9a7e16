#include "config/config_check.h"

#include "config/completion.h"
#include "config/topology.h"
#include "config/validate_advise.h"
#include "platform/ole.h"
#include "wire/payload.h"

#include <cstring>

namespace kelp::config {

namespace {

struct Verdict {
    driver::Result last;
    // The driver's answer carried the bit that ends the check early; the
    // result field keeps what it had.
    bool stopped = false;
};

// Validates with `validate`; when the driver does not accept, asks for advice
// with `advise`. The result field tells whether the last answer stands.
Verdict ValidateThenAdvise(const Context& ctx, ValidateAdviseWire& payload, OVO_VAL_ADV_CFG_MODE_OPERATION validate,
                           OVO_VAL_ADV_CFG_MODE_OPERATION advise, std::uint32_t stopBit, bool checkPaths,
                           std::uint32_t& result) {
    const driver::Result validated = SendValidateAdvise(ctx, payload, validate);
    // The stop bit is tested before the send result, so it wins even over a failed send. No advice
    // is requested and the result field stays untouched.
    if ((payload.resultWord & stopBit) != 0) return {validated, true};
    if (validated && payload.resultWord == kValidateAccepted && (!checkPaths || PathsAccepted(payload))) {
        result = OVO_CONFIG_CHECK_ACCEPTED;
        return {validated};
    }
    const driver::Result advised = SendValidateAdvise(ctx, payload, advise);
    // Accepted here refers to the topology the driver advised, not to the request, which was just
    // turned down. A failed send counts as rejected whatever the result word holds.
    result = !advised || payload.resultWord != kValidateAccepted ? OVO_CONFIG_CHECK_REJECTED : OVO_CONFIG_CHECK_ACCEPTED;
    return {advised};
}

void FillAdvice(const ValidateAdviseWire& payload, bool configurationOnly, OVO_DISPLAY_CONFIG& advice,
                DisplayTranslator& translator) {
    const DriverTopology& topology = payload.topology;
    // Clearing first leaves unused paths, and all mode fields of a configuration-only check, at
    // zero.
    std::memset(&advice, 0, sizeof advice);
    advice.operatingMode = AdvisedOperatingModeOf(topology);
    const std::uint32_t count = BoundedPathCount(topology);
    for (std::uint32_t i = 0; i < count; ++i) {
        const DriverPath& source = topology.paths[i];
        OVO_DISPLAY_CONFIG_PATH& path = advice.paths[i];
        // A uid the translator cannot map is passed on unchanged, so this field does not always
        // hold a display bit.
        path.displayBit = translator.BitOfUid(source.uid).value_or(source.uid);
        if (configurationOnly) continue;
        path.width = source.mode.width;
        path.height = source.mode.height;
        path.colorDepth = BitsPerPixelOf(source.mode.colorFormat);
        path.refreshRate = source.mode.refreshRate;
        path.interlaced = source.mode.scanOrder == kScanOrderInterlaced ? 1 : 0;
        advice.rotation[i] = source.mode.rotation;
        advice.scaling[i] = source.mode.current.scaling;
    }
}

}  // namespace

driver::Result GetConfigCheck(const Context& ctx, OVO_VALIDATE_ADVISE_CONFIG_DATA& block) {
    const bool configurationOnly = block.configurationOnly != 0;
    if (const driver::Result completed = CompleteScaling(ctx, block.requested); !completed) return completed;

    ObjectTranslator translator(ctx);
    auto payload = driver::NewPayload<ValidateAdviseWire>();
    {
        OVO_TOPOLOGY topology{};
        if (const driver::Result r = TopologyFromDisplayConfig(block.requested, topology); !r) return r;
        const driver::Result converted = DriverTopologyFromTopology(topology, translator, payload.topology);
        SafeArrayDestroy(topology.pSafePathInfo);
        if (!converted) return converted;
    }

    Verdict verdict = ValidateThenAdvise(ctx, payload, OVO_VALIDATE_CFG, OVO_ADVISE_CFG,
                                         kValidateNeedsSingleDisplayStep, false, block.result);
    if (verdict.stopped) return verdict.last;
    // A configuration the driver neither takes nor can advise stays
    // rejected: its modes passing the mode check do not make it acceptable.
    if (!configurationOnly && block.result != OVO_CONFIG_CHECK_REJECTED) {
        verdict = ValidateThenAdvise(ctx, payload, OVO_VALIDATE_MODE, OVO_ADVISE_MODE, kValidateSwitchPathFirst, true,
                                     block.result);
        if (verdict.stopped) return verdict.last;
    }
    FillAdvice(payload, configurationOnly, block.advised, translator);
    return verdict.last;
}

}  // namespace kelp::config
