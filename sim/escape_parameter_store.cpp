// The driver's parameter store: named 32-bit values (escape 19) and small
// binary values (escape 20), kept per scope word in the model.
#include "sim/escapes.h"
#include "wire/parameter.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace kelp::sim {
namespace {

using driver::kParameterBlobCapacity;
using driver::kParameterNameUnits;
using driver::kParameterStatusValid;

// Answers reads and writes of named parameters, taking the name and scope from the payload and the
// values from the DriverModel. Both answers first decode the name with NameOf, then switch on the
// operation. They return true in every case, so a failure shows only in payload.status, which
// separates a missing parameter from a bad request. Numbers and blobs share one lookup, and isBlob
// keeps each escape from reading the other's kind.
constexpr std::uint32_t kStatusMissing = 1;
constexpr std::uint32_t kStatusBadRequest = 2;

// The name field as UTF-8; false when it carries no terminator, which the
// driver refuses rather than read past the field.
template <typename Wire>
bool NameOf(const Wire& payload, std::string* name) {
    // Copied out of the packed payload, which need not be aligned.
    char16_t units[kParameterNameUnits];
    std::memcpy(units, payload.name, sizeof units);
    // The terminator must lie inside the field, so the longest usable name is one unit shorter
    // than the field.
    if (std::find(std::begin(units), std::end(units), u'\0') == std::end(units)) return false;
    *name = Utf8Of(units, kParameterNameUnits);
    // An empty name is refused like an unterminated one.
    return !name->empty();
}

}  // namespace

bool AnswerParameterValue(KmdContext& context, driver::ParameterValueWire& payload) {
    std::string name;
    if (!NameOf(payload, &name)) {
        payload.status = kStatusBadRequest;
        return true;
    }
    switch (payload.operation) {
        case driver::kParameterRead: {
            const SimParameter* parameter = context.model.FindParameter(name, payload.scope);
            // A blob stored under this name and scope reads as missing, and payload.value is left
            // as it was sent.
            if (parameter == nullptr || parameter->isBlob) {
                payload.status = kStatusMissing;
                return true;
            }
            payload.value = parameter->value;
            payload.status = kParameterStatusValid;
            return true;
        }
        case driver::kParameterWrite:
            context.model.SetParameter(name, payload.value, payload.scope);
            payload.status = kParameterStatusValid;
            return true;
        default:
            payload.status = kStatusBadRequest;
            return true;
    }
}

bool AnswerParameterBlob(KmdContext& context, driver::ParameterBlobWire& payload) {
    std::string name;
    if (!NameOf(payload, &name)) {
        payload.status = kStatusBadRequest;
        return true;
    }
    switch (payload.operation) {
        case driver::kParameterRead: {
            const SimParameter* parameter = context.model.FindParameter(name, payload.scope);
            if (parameter == nullptr || !parameter->isBlob) {
                payload.status = kStatusMissing;
                return true;
            }
            // A stored blob larger than the field is cut to the capacity, and the length reported
            // is that of the cut copy.
            const std::size_t count = std::min(parameter->blob.size(), kParameterBlobCapacity);
            // Clearing the whole field first keeps the caller's old bytes from remaining after a
            // shorter blob.
            std::fill(std::begin(payload.data), std::end(payload.data), std::uint8_t{0});
            std::copy_n(parameter->blob.begin(), count, payload.data);
            payload.length = static_cast<std::uint32_t>(count);
            payload.status = kParameterStatusValid;
            return true;
        }
        // Both write operations store the blob in the same way.
        case driver::kParameterWrite:
        case driver::kParameterWriteSingleValue: {
            const std::uint32_t length = payload.length;
            // The length comes from the caller and sets the end of the range copied below, so it
            // must be checked before the vector is built. A length equal to the capacity passes,
            // and zero stores an empty blob.
            if (length > kParameterBlobCapacity) {
                payload.status = kStatusBadRequest;
                return true;
            }
            context.model.SetParameterBlob(name, std::vector<std::uint8_t>(payload.data, payload.data + length),
                                           payload.scope);
            payload.status = kParameterStatusValid;
            return true;
        }
        default:
            payload.status = kStatusBadRequest;
            return true;
    }
}

}  // namespace kelp::sim
