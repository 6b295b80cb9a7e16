#include "driver/parameter_store.h"

#include "driver/escape.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace kelp::driver {

namespace {

enum class Access { Read, Write };

// Nothing was sent: the category, name or UID cannot be asked for.
constexpr Result Refused() { return Result::Failure(E_INVALIDARG, OVOERROR_INVALID_PARAMETER); }
// The driver took the request and answered that it keeps no valid value.
constexpr Result NoValidValue() { return Result::Failure(E_FAIL, OVOERROR_DRIVER_FAIL); }

// Reads exist for categories 1 to 5 only; anything else is refused unsent.
bool CategoryAllows(std::uint32_t category, Access access) {
    if (category >= kCategoryDisplay1 && category <= kCategoryGlobal) return true;
    return (category == kCategoryWriteScope1 || category == kCategoryWriteScope2) && access == Access::Write;
}

// The category's name prefix, or null for the categories that send the name
// as given.
const char* CategoryPrefix(std::uint32_t category) {
    switch (category) {
        case kCategoryDisplay1: return "Display1";
        case kCategoryDisplay2: return "Display2";
        case kCategoryTvDisplay: return "TVDisplay";
        case kCategoryOpenGl: return "OpenGL";
        default: return nullptr;
    }
}

// Categories 6 and 7 carry a fixed scope word whatever the caller passes.
std::uint32_t ScopeFor(std::uint32_t category, std::uint32_t scope) {
    if (category == kCategoryWriteScope1) return 1;
    if (category == kCategoryWriteScope2) return 2;
    return scope;
}

// A parameter name in the driver's fixed field: every append is bounded, and
// an append that would leave no room for the terminator spoils the name.
class ParameterName {
public:
    template <typename Char>
    ParameterName& Append(std::basic_string_view<Char> text) {
        for (const Char c : text) Push(static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(c)));
        return *this;
    }
    ParameterName& Append(const char* text) { return Append(std::string_view(text)); }
    ParameterName& AppendHex(std::uint32_t value) {
        char digits[8];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        while (count > 0) Push(static_cast<char16_t>(digits[--count]));
        return *this;
    }
    bool valid() const noexcept { return valid_; }
    // The field is zero already; the units are copied, not pointed to, as
    // the field of a packed payload may sit at any address.
    template <typename Wire>
    void WriteTo(Wire& payload) const noexcept {
        std::memcpy(reinterpret_cast<unsigned char*>(&payload) + offsetof(Wire, name), units_.data(),
                    length_ * sizeof(char16_t));
    }

private:
    void Push(char16_t unit) {
        if (length_ + 1 >= kParameterNameUnits) {
            valid_ = false;
            return;
        }
        units_[length_++] = unit;
    }
    std::array<char16_t, kParameterNameUnits> units_{};
    std::size_t length_ = 0;
    bool valid_ = true;
};

template <typename Char>
ParameterName NameFor(std::uint32_t category, std::basic_string_view<Char> name) {
    ParameterName formed;
    if (const char* prefix = CategoryPrefix(category)) formed.Append(prefix).Append("_");
    formed.Append(name);
    return formed;
}

ParameterName MonitorName(std::uint32_t category, std::uint32_t uid) {
    ParameterName formed;
    formed.Append(CategoryPrefix(category)).Append("_Monitor").AppendHex(uid);
    return formed;
}

Result WriteValueNamed(const Context& ctx, const ParameterName& name, std::uint32_t value, std::uint32_t scope) {
    if (!name.valid()) return Refused();
    auto payload = NewPayload<ParameterValueWire>();
    payload.operation = kParameterWrite;
    name.WriteTo(payload);
    payload.value = value;
    payload.scope = scope;
    // A write counts as done once the driver took the packet; its status is
    // not consulted.
    return SendEscape(ctx, payload);
}

Result ReadValueNamed(const Context& ctx, const ParameterName& name, std::uint32_t* value, std::uint32_t scope) {
    if (!name.valid()) return Refused();
    auto payload = NewPayload<ParameterValueWire>();
    payload.operation = kParameterRead;
    name.WriteTo(payload);
    payload.scope = scope;
    if (const Result sent = SendEscape(ctx, payload); !sent) return sent;
    if (payload.status != kParameterStatusValid) return NoValidValue();
    *value = payload.value;
    return Result::Ok();
}

Result WriteBlobNamed(const Context& ctx, std::uint32_t category, const ParameterName& name, const std::uint8_t* data,
                      std::uint32_t scope) {
    if (!name.valid()) return Refused();
    const bool single = category == kCategoryWriteScope1;
    const std::size_t length = single ? kSingleValueBlobSize : kParameterBlobSize;
    auto payload = NewPayload<ParameterBlobWire>();
    payload.operation = single ? kParameterWriteSingleValue : kParameterWrite;
    name.WriteTo(payload);
    std::memcpy(payload.data, data, length);
    payload.length = static_cast<std::uint32_t>(length);
    payload.scope = scope;
    return SendEscape(ctx, payload);
}

Result ReadBlobNamed(const Context& ctx, const ParameterName& name, std::uint8_t* data, std::uint32_t scope) {
    if (!name.valid()) return Refused();
    // A read names the parameter only: data and length stay zero, and the
    // driver answers with what it keeps.
    auto payload = NewPayload<ParameterBlobWire>();
    payload.operation = kParameterRead;
    name.WriteTo(payload);
    payload.scope = scope;
    if (const Result sent = SendEscape(ctx, payload); !sent) return sent;
    if (payload.status != kParameterStatusValid) return NoValidValue();
    // The driver's length is its own claim: the exchanged bytes and no more.
    std::memcpy(data, payload.data, kParameterBlobSize);
    return Result::Ok();
}

template <typename Char>
Result WriteValue(const Context& ctx, std::uint32_t category, std::basic_string_view<Char> name, std::uint32_t value,
                  std::uint32_t scope) {
    if (!CategoryAllows(category, Access::Write)) return Refused();
    return WriteValueNamed(ctx, NameFor(category, name), value, ScopeFor(category, scope));
}

template <typename Char>
Result ReadValue(const Context& ctx, std::uint32_t category, std::basic_string_view<Char> name, std::uint32_t* value,
                 std::uint32_t scope) {
    if (value == nullptr || !CategoryAllows(category, Access::Read)) return Refused();
    return ReadValueNamed(ctx, NameFor(category, name), value, ScopeFor(category, scope));
}

template <typename Char>
Result WriteBlob(const Context& ctx, std::uint32_t category, std::basic_string_view<Char> name,
                 const std::uint8_t* data, std::uint32_t scope) {
    if (data == nullptr || !CategoryAllows(category, Access::Write)) return Refused();
    return WriteBlobNamed(ctx, category, NameFor(category, name), data, ScopeFor(category, scope));
}

template <typename Char>
Result ReadBlob(const Context& ctx, std::uint32_t category, std::basic_string_view<Char> name, std::uint8_t* data,
                std::uint32_t scope) {
    if (data == nullptr || !CategoryAllows(category, Access::Read)) return Refused();
    return ReadBlobNamed(ctx, NameFor(category, name), data, ScopeFor(category, scope));
}

bool IsMonitorCategory(std::uint32_t category) {
    return category == kCategoryDisplay1 || category == kCategoryDisplay2;
}

// The caller's name, read no further than its field even when the caller
// left out the terminator (such a name is far too long and fails anyway).
template <typename Block>
std::u16string_view BlockName(const Block& block) {
    std::size_t length = 0;
    while (length < std::size(block.name) && block.name[length] != 0) ++length;
    return {block.name, length};
}

// What rows 60 and 73 have always answered: their callers see only that
// the operation failed, never the store's own classification or the
// escape's last error.
Result BlockResult(const Result& stored) { return stored ? Result::Ok() : Result::Failure(E_FAIL); }

}  // namespace

Result WriteDriverParameter(const Context& ctx, std::uint32_t category, std::u16string_view name, std::uint32_t value,
                            std::uint32_t scope) {
    return WriteValue(ctx, category, name, value, scope);
}
Result WriteDriverParameter(const Context& ctx, std::uint32_t category, std::string_view name, std::uint32_t value,
                            std::uint32_t scope) {
    return WriteValue(ctx, category, name, value, scope);
}
Result ReadDriverParameter(const Context& ctx, std::uint32_t category, std::u16string_view name,
                           std::uint32_t* value, std::uint32_t scope) {
    return ReadValue(ctx, category, name, value, scope);
}
Result ReadDriverParameter(const Context& ctx, std::uint32_t category, std::string_view name, std::uint32_t* value,
                           std::uint32_t scope) {
    return ReadValue(ctx, category, name, value, scope);
}

Result WriteMonitorParameter(const Context& ctx, std::uint32_t category, std::uint32_t uid, std::uint32_t value,
                             std::uint32_t scope) {
    if (!IsMonitorCategory(category) || uid == 0) return Refused();
    return WriteValueNamed(ctx, MonitorName(category, uid), value, scope);
}

Result ReadMonitorParameter(const Context& ctx, std::uint32_t category, std::uint32_t uid, std::uint32_t* value,
                            std::uint32_t scope) {
    if (!IsMonitorCategory(category) || uid == 0 || value == nullptr) return Refused();
    return ReadValueNamed(ctx, MonitorName(category, uid), value, scope);
}

Result WriteDriverParameterBlob(const Context& ctx, std::uint32_t category, std::u16string_view name,
                                const std::uint8_t* data, std::uint32_t scope) {
    return WriteBlob(ctx, category, name, data, scope);
}
Result WriteDriverParameterBlob(const Context& ctx, std::uint32_t category, std::string_view name,
                                const std::uint8_t* data, std::uint32_t scope) {
    return WriteBlob(ctx, category, name, data, scope);
}
Result ReadDriverParameterBlob(const Context& ctx, std::uint32_t category, std::u16string_view name,
                               std::uint8_t* data, std::uint32_t scope) {
    return ReadBlob(ctx, category, name, data, scope);
}
Result ReadDriverParameterBlob(const Context& ctx, std::uint32_t category, std::string_view name, std::uint8_t* data,
                               std::uint32_t scope) {
    return ReadBlob(ctx, category, name, data, scope);
}

Result GetDriverParameter(const Context& ctx, OVO_DRIVER_PARAMETER_DATA& block) {
    std::uint32_t value = 0;
    const Result read = ReadDriverParameter(ctx, block.category, BlockName(block), &value, block.scope);
    if (read) block.value = value;
    return BlockResult(read);
}

Result PutDriverParameter(const Context& ctx, OVO_DRIVER_PARAMETER_DATA& block) {
    return BlockResult(WriteDriverParameter(ctx, block.category, BlockName(block), block.value, block.scope));
}

Result GetDriverParameterBlob(const Context& ctx, OVO_DRIVER_PARAMETER_BLOB_DATA& block) {
    return BlockResult(ReadDriverParameterBlob(ctx, block.category, BlockName(block), block.data, 0));
}

Result PutDriverParameterBlob(const Context& ctx, OVO_DRIVER_PARAMETER_BLOB_DATA& block) {
    return BlockResult(WriteDriverParameterBlob(ctx, block.category, BlockName(block), block.data, 0));
}

}  // namespace kelp::driver
