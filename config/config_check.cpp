#include "config/config_check.h"

#include "config/completion.h"
#include "config/context.h"
#include "config/topology.h"
#include "config/validate_advise.h"
#include "driver/payload.h"
#include "platform/ole.h"
#include "driver/error_header.h"

#include <cstring>

namespace kelp::config {

using driver::ByteView;

namespace {

bool PathsAccepted(ValidateAdvisePayload& payload) {
    const std::uint32_t count = BoundedPathCount(payload.topology());
    for (std::uint32_t i = 0; i < count; ++i) {
        if (payload.pathResult(i) != kValidateAccepted) return false;
    }
    return true;
}

// Validates with `validate`; when the driver does not accept, asks for advice
// with `advise`. The result field tells whether the last answer stands.
HRESULT ValidateThenAdvise(const Context& ctx, ValidateAdvisePayload& payload,
                           OVO_VAL_ADV_CFG_MODE_OPERATION validate, OVO_VAL_ADV_CFG_MODE_OPERATION advise,
                           std::uint32_t stopBit, bool checkPaths, OVODriver_ERROR* header, ByteView result,
                           bool* stopped) {
    HRESULT hr = SendValidateAdvise(ctx, payload, validate, header);
    *stopped = (payload.resultWord() & stopBit) != 0;
    if (*stopped) return hr;
    const bool accepted = SUCCEEDED(hr) && payload.resultWord() == kValidateAccepted &&
                          (!checkPaths || PathsAccepted(payload));
    if (accepted) {
        result.u32(0) = kConfigCheckAccepted;
        return hr;
    }
    hr = SendValidateAdvise(ctx, payload, advise, header);
    result.u32(0) = FAILED(hr) || payload.resultWord() != kValidateAccepted ? kConfigCheckRejected : kConfigCheckAccepted;
    return hr;
}

void FillAdvice(ValidateAdvisePayload& payload, bool configurationOnly, OVO_DISPLAY_CONFIG* advice,
                DisplayTranslator& translator) {
    const DriverTopology topology = payload.topology();
    std::memset(advice, 0, sizeof *advice);
    advice->operatingMode = AdvisedOperatingModeOf(topology);
    const std::uint32_t count = BoundedPathCount(topology);
    for (std::uint32_t i = 0; i < count; ++i) {
        const DriverPath& source = topology.paths[i];
        OVO_DISPLAY_CONFIG_PATH& path = advice->paths[i];
        path.displayBit = translator.BitOfUid(source.uid).value_or(source.uid);
        if (configurationOnly) continue;
        path.width = source.mode.width;
        path.height = source.mode.height;
        path.colorDepth = BitsPerPixelOf(source.mode.colorFormat);
        path.refreshRate = source.mode.refreshRate;
        path.interlaced = source.mode.scanOrder == kScanOrderInterlaced ? 1 : 0;
        advice->rotation[i] = source.mode.rotation;
        advice->scaling[i] = source.mode.current.scaling;
    }
}

}  // namespace

HRESULT GetConfigCheck(const Context& ctx, unsigned char* block, LONG cb) {
    ByteView view(block, static_cast<std::size_t>(cb));
    OVODriver_ERROR* header = driver::HeaderOf(block);
    auto* requested = reinterpret_cast<OVO_DISPLAY_CONFIG*>(block + kConfigCheckRequestOffset);
    auto* advice = reinterpret_cast<OVO_DISPLAY_CONFIG*>(block + kConfigCheckAdviceOffset);
    const bool configurationOnly = view.u8(24) != 0;

    if (const HRESULT hr = CompleteScaling(ctx, requested); FAILED(hr)) {
        std::memcpy(header, &requested->header, sizeof *header);
        return hr;
    }

    ObjectTranslator translator(ctx);
    ValidateAdvisePayload payload;
    {
        OVO_TOPOLOGY topology{};
        if (const HRESULT hr = TopologyFromDisplayConfig(*requested, &topology, header); FAILED(hr)) return hr;
        DriverTopology record{};
        const HRESULT converted = DriverTopologyFromTopology(topology, translator, &record);
        SafeArrayDestroy(topology.pSafePathInfo);
        if (FAILED(converted)) {
            driver::ReportFailure(header);
            return converted;
        }
        payload.setTopology(record);
    }

    bool stopped = false;
    ByteView result = view.sub(28, 4);
    HRESULT hr = ValidateThenAdvise(ctx, payload, OVO_VALIDATE_CFG, OVO_ADVISE_CFG, kValidateNeedsSingleDisplayStep,
                                    false, header, result, &stopped);
    if (stopped) return hr;
    if (!configurationOnly) {
        hr = ValidateThenAdvise(ctx, payload, OVO_VALIDATE_MODE, OVO_ADVISE_MODE, kValidateSwitchPathFirst, true,
                                header, result, &stopped);
        if (stopped) return hr;
    }
    FillAdvice(payload, configurationOnly, advice, translator);
    return hr;
}

}  // namespace kelp::config
