// The driver's parameter store: named 32-bit values (escape 19) and small
// binary values (escape 20), kept per scope word in the model.
#include "sim/escapes.h"

#include <string>

namespace kelp::sim {
namespace {

constexpr std::uint16_t kRead = 1;
constexpr std::uint16_t kWrite = 16;
constexpr std::uint16_t kWriteSingleValue = 256;

constexpr std::size_t kNameOffset = 6;
constexpr std::size_t kNameUnits = 64;

constexpr std::uint32_t kStatusValid = 0;
constexpr std::uint32_t kStatusMissing = 1;
constexpr std::uint32_t kStatusBadRequest = 2;

constexpr std::size_t kBlobData = 134;
constexpr std::size_t kBlobCapacity = 2048;

// The name field as UTF-8; false when it carries no terminator, which the
// driver refuses rather than read past the field.
bool NameOf(driver::ByteView payload, std::string* name) {
    name->clear();
    for (std::size_t i = 0; i < kNameUnits; ++i) {
        const std::uint16_t unit = payload.u16(kNameOffset + 2 * i);
        if (unit == 0) return !name->empty();
        if (unit < 0x80) {
            name->push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            name->push_back(static_cast<char>(0xC0 | unit >> 6));
            name->push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            name->push_back(static_cast<char>(0xE0 | unit >> 12));
            name->push_back(static_cast<char>(0x80 | (unit >> 6 & 0x3F)));
            name->push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    return false;
}

}  // namespace

// 146 bytes: code, operation u16 at 4, name at 6, value at 134, status at
// 138, scope at 142.
bool AnswerParameterValue(KmdContext& context, driver::ByteView payload) {
    if (payload.size() < 146) return false;
    std::string name;
    if (!NameOf(payload, &name)) {
        payload.u32(138) = kStatusBadRequest;
        return true;
    }
    const std::uint32_t scope = payload.u32(142);
    switch (payload.u16(4)) {
        case kRead: {
            const SimParameter* parameter = context.model.FindParameter(name, scope);
            if (parameter == nullptr || parameter->isBlob) {
                payload.u32(138) = kStatusMissing;
                return true;
            }
            payload.u32(134) = parameter->value;
            payload.u32(138) = kStatusValid;
            return true;
        }
        case kWrite:
            context.model.SetParameter(name, payload.u32(134), scope);
            payload.u32(138) = kStatusValid;
            return true;
        default:
            payload.u32(138) = kStatusBadRequest;
            return true;
    }
}

// 2194 bytes: code, operation u16 at 4, name at 6, data at 134 (2048 bytes),
// length at 2182, status at 2186, scope at 2190.
bool AnswerParameterBlob(KmdContext& context, driver::ByteView payload) {
    if (payload.size() < 2194) return false;
    std::string name;
    if (!NameOf(payload, &name)) {
        payload.u32(2186) = kStatusBadRequest;
        return true;
    }
    const std::uint32_t scope = payload.u32(2190);
    const std::uint32_t length = payload.u32(2182);
    switch (payload.u16(4)) {
        case kRead: {
            const SimParameter* parameter = context.model.FindParameter(name, scope);
            if (parameter == nullptr || !parameter->isBlob) {
                payload.u32(2186) = kStatusMissing;
                return true;
            }
            const std::size_t count = parameter->blob.size() < kBlobCapacity ? parameter->blob.size() : kBlobCapacity;
            payload.sub(kBlobData, kBlobCapacity).zero();
            payload.copyFrom(kBlobData, parameter->blob.data(), count);
            payload.u32(2182) = static_cast<std::uint32_t>(count);
            payload.u32(2186) = kStatusValid;
            return true;
        }
        case kWrite:
        case kWriteSingleValue: {
            if (length > kBlobCapacity) {
                payload.u32(2186) = kStatusBadRequest;
                return true;
            }
            const std::uint8_t* data = payload.data() + kBlobData;
            context.model.SetParameterBlob(name, std::vector<std::uint8_t>(data, data + length), scope);
            payload.u32(2186) = kStatusValid;
            return true;
        }
        default:
            payload.u32(2186) = kStatusBadRequest;
            return true;
    }
}

}  // namespace kelp::sim
