#include "driver/parameter_store.h"

#include "driver/escape.h"
#include "driver/context.h"
#include "driver/payload.h"
#include "driver/error_header.h"

#include <array>
#include <cstring>

namespace kelp::driver {


namespace {

constexpr std::uint32_t kEscapeValue = 19;
constexpr std::uint32_t kEscapeBlob = 20;
constexpr std::size_t kValuePayloadSize = 146;
constexpr std::size_t kBlobPayloadSize = 2194;

constexpr std::uint16_t kOperationRead = 1;
constexpr std::uint16_t kOperationWrite = 16;
constexpr std::uint16_t kOperationWriteSingleValue = 256;

constexpr std::uint32_t kStatusValid = 0;

// Offsets shared by both payloads.
constexpr std::size_t kOperationOffset = 4;
constexpr std::size_t kNameOffset = 6;

enum class Access { Read, Write };

// Reads exist for categories 1 to 5 only; anything else is refused unsent.
bool CategoryAllows(std::uint32_t category, Access access) {
    if (category >= 1 && category <= 5) return true;
    return (category == 6 || category == 7) && access == Access::Write;
}

// The category's name prefix, or null for the categories that send the name
// as given.
const char* CategoryPrefix(std::uint32_t category) {
    switch (category) {
        case 1: return "Display1";
        case 2: return "Display2";
        case 3: return "TVDisplay";
        case 4: return "OpenGL";
        default: return nullptr;
    }
}

// Categories 6 and 7 carry a fixed scope word whatever the caller passes.
std::uint32_t ScopeFor(std::uint32_t category, std::uint32_t scope) {
    if (category == 6) return 1;
    if (category == 7) return 2;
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
    void WriteTo(ByteView payload) const {
        for (std::size_t i = 0; i < length_; ++i) payload.u16(kNameOffset + 2 * i) = units_[i];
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

bool ExchangeValue(const Context& ctx, const ParameterName& name, std::uint16_t operation, std::uint32_t* value,
                   std::uint32_t scope) {
    if (!name.valid()) return false;
    EscapePayload<kValuePayloadSize> payload(kEscapeValue);
    payload.u16(kOperationOffset) = operation;
    name.WriteTo(payload.view());
    if (operation == kOperationWrite) payload.u32(134) = *value;
    payload.u32(142) = scope;
    OVODriver_ERROR header{};
    if (FAILED(SendEscape(ctx, payload, &header))) return false;
    // A write counts as done once the driver took the packet; its status is
    // not consulted.
    if (operation == kOperationWrite) return true;
    if (payload.u32(138) != kStatusValid) return false;
    *value = payload.u32(134);
    return true;
}

// Writes `written` when it is given, otherwise reads into `read`.
bool ExchangeBlob(const Context& ctx, std::uint32_t category, const ParameterName& name, const std::uint8_t* written,
                  std::uint8_t* read, std::uint32_t scope) {
    if (!name.valid()) return false;
    const Access access = written != nullptr ? Access::Write : Access::Read;
    EscapePayload<kBlobPayloadSize> payload(kEscapeBlob);
    name.WriteTo(payload.view());
    payload.u32(2190) = scope;
    if (access == Access::Write) {
        const bool single = category == 6;
        const std::size_t length = single ? kSingleValueBlobSize : kParameterBlobSize;
        payload.u16(kOperationOffset) = single ? kOperationWriteSingleValue : kOperationWrite;
        payload.view().copyFrom(134, written, length);
        payload.u32(2182) = static_cast<std::uint32_t>(length);
    } else {
        // A read names the parameter only: data and length stay zero, and
        // the driver answers with what it keeps.
        payload.u16(kOperationOffset) = kOperationRead;
    }
    OVODriver_ERROR header{};
    if (FAILED(SendEscape(ctx, payload, &header))) return false;
    if (access == Access::Write) return true;
    if (payload.u32(2186) != kStatusValid) return false;
    payload.view().copyTo(134, read, kParameterBlobSize);
    return true;
}

template <typename Char>
bool WriteValue(const Context& ctx, std::uint32_t category, std::basic_string_view<Char> name, std::uint32_t value,
                std::uint32_t scope) {
    if (!CategoryAllows(category, Access::Write)) return false;
    return ExchangeValue(ctx, NameFor(category, name), kOperationWrite, &value, ScopeFor(category, scope));
}

template <typename Char>
bool ReadValue(const Context& ctx, std::uint32_t category, std::basic_string_view<Char> name, std::uint32_t* value,
               std::uint32_t scope) {
    if (value == nullptr || !CategoryAllows(category, Access::Read)) return false;
    return ExchangeValue(ctx, NameFor(category, name), kOperationRead, value, ScopeFor(category, scope));
}

template <typename Char>
bool WriteBlob(const Context& ctx, std::uint32_t category, std::basic_string_view<Char> name,
               const std::uint8_t* data, std::uint32_t scope) {
    if (data == nullptr || !CategoryAllows(category, Access::Write)) return false;
    return ExchangeBlob(ctx, category, NameFor(category, name), data, nullptr, ScopeFor(category, scope));
}

template <typename Char>
bool ReadBlob(const Context& ctx, std::uint32_t category, std::basic_string_view<Char> name, std::uint8_t* data,
              std::uint32_t scope) {
    if (data == nullptr || !CategoryAllows(category, Access::Read)) return false;
    return ExchangeBlob(ctx, category, NameFor(category, name), nullptr, data, ScopeFor(category, scope));
}

bool IsMonitorCategory(std::uint32_t category) { return category == 1 || category == 2; }

// Blocks of rows 60 and 73: category at 24, the caller's name at 28 (up to
// 260 UTF-16 units, zero-terminated), then the value or data at 548.
constexpr std::size_t kBlockCategory = 24;
constexpr std::size_t kBlockName = 28;
constexpr std::size_t kBlockNameUnits = 260;
constexpr std::size_t kBlockValue = 548;
constexpr std::size_t kBlockScope = 552;

// The caller's name, read no further than its field even when the caller
// left out the terminator (such a name is far too long and fails anyway).
std::u16string_view BlockName(const unsigned char* block, std::array<char16_t, kBlockNameUnits>& units) {
    std::size_t length = 0;
    while (length < kBlockNameUnits) {
        const std::size_t at = kBlockName + 2 * length;
        const auto unit = static_cast<char16_t>(block[at] | block[at + 1] << 8);
        if (unit == 0) break;
        units[length++] = unit;
    }
    return {units.data(), length};
}

HRESULT BlockResult(unsigned char* block, bool succeeded) {
    if (succeeded) return S_OK;
    driver::ReportFailure(driver::HeaderOf(block));
    return E_FAIL;
}

}  // namespace

bool WriteDriverParameter(const Context& ctx, std::uint32_t category, std::u16string_view name, std::uint32_t value,
                          std::uint32_t scope) {
    return WriteValue(ctx, category, name, value, scope);
}
bool WriteDriverParameter(const Context& ctx, std::uint32_t category, std::string_view name, std::uint32_t value,
                          std::uint32_t scope) {
    return WriteValue(ctx, category, name, value, scope);
}
bool ReadDriverParameter(const Context& ctx, std::uint32_t category, std::u16string_view name, std::uint32_t* value,
                         std::uint32_t scope) {
    return ReadValue(ctx, category, name, value, scope);
}
bool ReadDriverParameter(const Context& ctx, std::uint32_t category, std::string_view name, std::uint32_t* value,
                         std::uint32_t scope) {
    return ReadValue(ctx, category, name, value, scope);
}

bool WriteMonitorParameter(const Context& ctx, std::uint32_t category, std::uint32_t uid, std::uint32_t value,
                           std::uint32_t scope) {
    if (!IsMonitorCategory(category) || uid == 0) return false;
    return ExchangeValue(ctx, MonitorName(category, uid), kOperationWrite, &value, scope);
}

bool ReadMonitorParameter(const Context& ctx, std::uint32_t category, std::uint32_t uid, std::uint32_t* value,
                          std::uint32_t scope) {
    if (!IsMonitorCategory(category) || uid == 0 || value == nullptr) return false;
    return ExchangeValue(ctx, MonitorName(category, uid), kOperationRead, value, scope);
}

bool WriteDriverParameterBlob(const Context& ctx, std::uint32_t category, std::u16string_view name,
                              const std::uint8_t* data, std::uint32_t scope) {
    return WriteBlob(ctx, category, name, data, scope);
}
bool WriteDriverParameterBlob(const Context& ctx, std::uint32_t category, std::string_view name,
                              const std::uint8_t* data, std::uint32_t scope) {
    return WriteBlob(ctx, category, name, data, scope);
}
bool ReadDriverParameterBlob(const Context& ctx, std::uint32_t category, std::u16string_view name, std::uint8_t* data,
                             std::uint32_t scope) {
    return ReadBlob(ctx, category, name, data, scope);
}
bool ReadDriverParameterBlob(const Context& ctx, std::uint32_t category, std::string_view name, std::uint8_t* data,
                             std::uint32_t scope) {
    return ReadBlob(ctx, category, name, data, scope);
}

HRESULT GetDriverParameterBlock(const Context& ctx, unsigned char* block, LONG) {
    const ByteView view(block, 560);
    std::array<char16_t, kBlockNameUnits> units{};
    std::uint32_t value = 0;
    const bool read = ReadDriverParameter(ctx, view.u32(kBlockCategory), BlockName(block, units), &value,
                                          view.u32(kBlockScope));
    if (read) view.u32(kBlockValue) = value;
    return BlockResult(block, read);
}

HRESULT PutDriverParameterBlock(const Context& ctx, unsigned char* block, LONG) {
    const ByteView view(block, 560);
    std::array<char16_t, kBlockNameUnits> units{};
    return BlockResult(block, WriteDriverParameter(ctx, view.u32(kBlockCategory), BlockName(block, units),
                                                   view.u32(kBlockValue), view.u32(kBlockScope)));
}

HRESULT GetDriverParameterBlobBlock(const Context& ctx, unsigned char* block, LONG) {
    const ByteView view(block, 2600);
    std::array<char16_t, kBlockNameUnits> units{};
    return BlockResult(block, ReadDriverParameterBlob(ctx, view.u32(kBlockCategory), BlockName(block, units),
                                                      block + kBlockValue, 0));
}

HRESULT PutDriverParameterBlobBlock(const Context& ctx, unsigned char* block, LONG) {
    const ByteView view(block, 2600);
    std::array<char16_t, kBlockNameUnits> units{};
    return BlockResult(block, WriteDriverParameterBlob(ctx, view.u32(kBlockCategory), BlockName(block, units),
                                                       block + kBlockValue, 0));
}

}  // namespace kelp::driver
