// The simulated driver's answers to the escapes of the parameter-backed
// settings, answering driver/parameter_settings.cpp: the boot event values
// (escape 62) and audio without video (101). Both keep their values in the
// pass-through model's values ("62", "101"), from payload offset 4.
#include "sim/escapes.h"
#include "wire/parameter_settings.h"

#include <algorithm>
#include <cstring>

namespace kelp::sim {

namespace {

template <typename Wire>
void AnswerFrom(const SimPassThrough& model, const char* key, Wire& payload) {
    const auto it = model.values.find(key);
    if (it == model.values.end()) return;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&payload) + 4;
    std::memcpy(bytes, it->second.data(), std::min(it->second.size(), sizeof(Wire) - 4));
}

}  // namespace

bool AnswerBootEvent(KmdContext& context, driver::BootEventWire& payload) {
    AnswerFrom(context.model.passThrough, "62", payload);
    return true;
}

bool AnswerAudioWithoutVideo(KmdContext& context, driver::AudioWithoutVideoWire& payload) {
    SimPassThrough& model = context.model.passThrough;
    if (payload.operation == driver::AudioWithoutVideoWire::kGet) {
        AnswerFrom(model, "101", payload);
        payload.operation = driver::AudioWithoutVideoWire::kGet;
        return true;
    }
    if (payload.operation != driver::AudioWithoutVideoWire::kSet || payload.uidCount > 3) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&payload) + 4;
    model.values["101"].assign(bytes, bytes + sizeof payload - 4);
    model.lastSet[driver::AudioWithoutVideoWire::kCode].assign(reinterpret_cast<const std::uint8_t*>(&payload),
                                                               bytes + sizeof payload - 4);
    return true;
}

}  // namespace kelp::sim
