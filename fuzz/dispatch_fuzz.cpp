// Hostile caller blocks through the data-block methods: any GUID, direction,
// size and bytes. Whatever the block holds, the service writes only inside
// its cb bytes, answers an HRESULT of the interface and leaves a header that
// follows the error rules; the argument check, the lookup and the size check
// answer exactly as the catalog says, without running a handler.
//
// Input: flags, options, machine, row (or a raw GUID), cb choice, fill byte,
// the misalignment byte when the flags ask for one, then the block's bytes
// from offset 0. A misaligned block answers exactly as the same block
// aligned does.
#include "fuzz/fuzz_support.h"
#include "platform/ole.h"
#include "service/catalog.h"
#include "service/handlers.h"

#include <cstring>
#include <vector>

namespace {

using namespace kelp;
using service::Direction;

enum Method : std::uint8_t { kGet, kPut, kUiGet, kUiPut };

constexpr std::uint8_t kFlagNullData = 0x04;
constexpr std::uint8_t kFlagNullGuid = 0x08;
constexpr std::uint8_t kFlagRawGuid = 0x10;
constexpr std::uint8_t kFlagMisaligned = 0x20;

// The largest block a catalog row takes (the supported-arrangements list)
// with room to spare; sizes beyond are folded into this range.
constexpr std::uint32_t kMaxBlock = 200000;

HRESULT Call(IOVODriver* driver, Method method, GUID* guid, LONG cb, unsigned char* data) {
    switch (method) {
    case kGet:
        return driver->GetDeviceData(guid, cb, data);
    case kPut:
        return driver->PutDeviceData(guid, cb, data);
    case kUiGet:
        return driver->UIGetDeviceData(*guid, cb, data);
    case kUiPut:
        return driver->UIPutDeviceData(*guid, cb, data);
    }
    return E_FAIL;
}

// The block size an input asks for: one of the row's own sizes, a size next
// to one, or any 32-bit value.
LONG ChooseSize(fuzz::FuzzInput& input, int row, Direction direction) {
    const std::uint8_t choice = input.u8();
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    if (row >= 0) {
        const service::OperationRow& op = service::kOperationCatalog[static_cast<std::size_t>(row)];
        const service::SizeRule& rule = direction == Direction::Get ? op.get : op.put;
        first = rule.first != 0 ? rule.first : 32;
        second = rule.second != 0 ? rule.second : first;
    } else {
        first = second = 32;
    }
    switch (choice % 5) {
    case 0:
        return static_cast<LONG>(first);
    case 1:
        return static_cast<LONG>(second);
    case 2:
        return static_cast<LONG>(first + static_cast<std::uint32_t>(static_cast<std::int8_t>(input.u8())));
    case 3:
        return static_cast<LONG>(second + static_cast<std::uint32_t>(static_cast<std::int8_t>(input.u8())));
    default: {
        const auto raw = static_cast<LONG>(input.u32());
        return raw > static_cast<LONG>(kMaxBlock) ? raw % static_cast<LONG>(kMaxBlock + 1) : raw;
    }
    }
}

// What the dispatch must answer without running a handler, or S_OK when the
// handler runs.
HRESULT ExpectedBeforeHandler(int row, Direction direction, LONG cb) {
    if (row < 0) return E_UNSUPPORTED_OPERATION;
    const service::RowHandlers& handlers = service::HandlersForRow(row);
    const auto& slots = direction == Direction::Get ? handlers.get : handlers.put;
    if (!slots[0] && !slots[1]) return E_UNSUPPORTED_OPERATION;
    const service::OperationRow& op = service::kOperationCatalog[static_cast<std::size_t>(row)];
    const int variant = service::MatchSize(direction == Direction::Get ? op.get : op.put, cb);
    if (variant < 0) return E_INVALIDARG;
    if (!slots[static_cast<std::size_t>(variant)]) return E_UNSUPPORTED_OPERATION;
    return S_OK;
}

struct Outcome {
    // Strings a successful Get handed out, freed once the outcomes are compared.
    std::vector<BSTR> handed;
    HRESULT hr = S_OK;
    std::vector<unsigned char> block;
    // The header's ExtendedErrorBstr holds a failure's text (a profile row's).
    bool reportedText = false;
};

enum class Alignment { AsInput, Aligned };

Outcome RunOnce(const std::uint8_t* data, std::size_t size, bool asPlainMethod, Alignment alignment) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.u8();
    const std::uint8_t options = input.u8();
    const std::uint8_t machineIndex = input.u8();
    auto method = static_cast<Method>(flags & 0x03);
    // The UI methods take the GUID by value: there is no null GUID to pass.
    const bool ui = method == kUiGet || method == kUiPut;
    // The UI methods are checked against the method they call.
    if (asPlainMethod) method = method == kUiGet ? kGet : method == kUiPut ? kPut : method;
    const Direction direction = method == kGet || method == kUiGet ? Direction::Get : Direction::Put;

    GUID guid{};
    if ((flags & kFlagRawGuid) != 0) {
        input.fill(&guid, sizeof guid);
    } else {
        guid = service::kOperationCatalog[input.u8() % service::kOperationCount].guid;
    }
    const int row = service::FindOperation(guid);
    const LONG cb = ChooseSize(input, row, direction);
    const std::uint8_t fill = input.u8();
    // 1 to 7 bytes past an 8-byte boundary.
    const std::size_t misalignment = (flags & kFlagMisaligned) != 0 ? input.u8() % 7 + 1 : 0;

    // A negative or zero size still gets a real buffer, which must stay as it is.
    const std::size_t length = cb > 0 ? static_cast<std::size_t>(cb) : 64;
    fuzz::GuardedBlock block(length, fill, alignment == Alignment::AsInput ? misalignment : 0);
    const auto bytes = input.rest();
    if (!bytes.empty()) std::memcpy(block.data(), bytes.data(), bytes.size() < length ? bytes.size() : length);
    fuzz::NullCallerStrings(guid, direction == Direction::Put, block.data(), length);
    const std::vector<unsigned char> before(block.data(), block.data() + length);

    fuzz::World world(machineIndex, options);
    Outcome outcome;
    if (!world.Start()) return outcome;

    const bool nullData = (flags & kFlagNullData) != 0;
    const bool nullGuid = !ui && (flags & kFlagNullGuid) != 0;
    outcome.hr = Call(world.driver, method, nullGuid ? nullptr : &guid, cb, nullData ? nullptr : block.data());
    block.CheckGuards();
    fuzz::CheckBlockResult(outcome.hr, guid, direction == Direction::Put);
    outcome.block.assign(block.data(), block.data() + length);
    if (direction == Direction::Get && SUCCEEDED(outcome.hr) && !nullData && cb >= 40 && block.data()[0] == 0) {
        BSTR handed = nullptr;
        if (guid == OVO_GUID_CURRENT_DEVICE_NAME && cb == static_cast<LONG>(sizeof(OVO_CURRENT_DEVICE_NAME_DATA))) {
            std::memcpy(&handed, block.data() + offsetof(OVO_CURRENT_DEVICE_NAME_DATA, deviceName), sizeof handed);
        } else if (guid == OVO_GUID_DRIVER_VERSION && cb == static_cast<LONG>(sizeof(OVO_DRIVER_VERSION_TEXT_DATA))) {
            std::memcpy(&handed, block.data() + offsetof(OVO_DRIVER_VERSION_TEXT_DATA, text), sizeof handed);
        }
        if (handed != nullptr) outcome.handed.push_back(handed);
    }

    const auto unchangedFrom = [&](std::size_t offset) {
        return std::memcmp(block.data() + offset, before.data() + offset, length - offset) == 0;
    };
    if (nullData) {
        fuzz::Require(outcome.hr == E_POINTER, "null data did not answer E_POINTER");
        fuzz::Require(unchangedFrom(0), "null data still changed the block");
        return outcome;
    }
    if (cb < 1) {
        fuzz::Require(outcome.hr == E_INVALIDARG, "a size below 1 did not answer E_INVALIDARG");
        fuzz::Require(unchangedFrom(0), "a size below 1 still changed the block");
        return outcome;
    }
    const std::size_t header = length < sizeof(OVODriver_ERROR) ? length : sizeof(OVODriver_ERROR);
    if (nullGuid) {
        fuzz::Require(outcome.hr == E_POINTER, "a null GUID did not answer E_POINTER");
        fuzz::Require(unchangedFrom(header), "a null GUID changed the block beyond its header");
        return outcome;
    }
    const HRESULT expected = ExpectedBeforeHandler(row, direction, cb);
    if (expected != S_OK) {
        fuzz::Require(outcome.hr == expected, "the lookup or size check answered another HRESULT");
        const std::vector<unsigned char> zeros(header, 0);
        fuzz::Require(std::memcmp(block.data(), zeros.data(), header) == 0,
                      "a refused call left the header uncleared");
        fuzz::Require(unchangedFrom(header), "a refused call changed the block beyond its header");
        return outcome;
    }
    // Rows 61 and 109 Put take a block of any size from one byte: one
    // shorter than the header holds the part of the header that fits.
    OVODriver_ERROR reported{};
    std::memcpy(&reported, block.data(), header);
    fuzz::CheckHeader(reported, "", fuzz::ReportsText(guid));
    // A failure's text, freed with the strings a Get handed out.
    if (header == sizeof reported && reported.ExtendedErrorBstr != nullptr) {
        outcome.handed.push_back(reported.ExtendedErrorBstr);
        outcome.reportedText = true;
    }
    return outcome;
}

// The same HRESULT and the same bytes, except where a Get handed out a new
// string: the two runs hold two strings at two addresses, which must read
// the same. (Every pointer of a block sits 8-byte aligned in it.)
bool SameAnswer(const Outcome& a, const Outcome& b) {
    if (a.hr != b.hr || a.block.size() != b.block.size()) return false;
    bool same = true;
    for (std::size_t at = 0; at < a.block.size(); ++at) {
        if (a.block[at] == b.block[at]) continue;
        const std::size_t word = at - at % 8;
        if (word + 8 > a.block.size()) return false;
        BSTR first = nullptr;
        BSTR second = nullptr;
        std::memcpy(&first, a.block.data() + word, sizeof first);
        std::memcpy(&second, b.block.data() + word, sizeof second);
        if (first == nullptr || second == nullptr) return false;
        const UINT length = SysStringLen(first);
        same = same && length == SysStringLen(second) &&
               std::memcmp(first, second, length * sizeof(OLECHAR)) == 0;
        at = word + 7;
    }
    return same;
}

// The same header bytes; a failure's text (a string of each run's own) with
// the same words.
bool SameHeader(const Outcome& a, const Outcome& b, std::size_t header) {
    constexpr std::size_t kText = offsetof(OVODriver_ERROR, ExtendedErrorBstr);
    if (!a.reportedText || !b.reportedText) return std::memcmp(a.block.data(), b.block.data(), header) == 0;
    if (std::memcmp(a.block.data(), b.block.data(), kText) != 0) return false;
    BSTR first = nullptr;
    BSTR second = nullptr;
    std::memcpy(&first, a.block.data() + kText, sizeof first);
    std::memcpy(&second, b.block.data() + kText, sizeof second);
    if (first == nullptr || second == nullptr) return first == second;
    const UINT length = SysStringLen(first);
    return length == SysStringLen(second) && std::memcmp(first, second, length * sizeof(OLECHAR)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Outcome outcome = RunOnce(data, size, false, Alignment::AsInput);
    // The caller frees what a Get handed out.
    std::vector<BSTR> handed = outcome.handed;
    // A block that is not aligned for its record is answered as if it were:
    // the same input aligned, on a fresh machine, gives the same HRESULT and
    // the same bytes.
    if (size > 0 && (data[0] & kFlagMisaligned) != 0) {
        const Outcome aligned = RunOnce(data, size, false, Alignment::Aligned);
        handed.insert(handed.end(), aligned.handed.begin(), aligned.handed.end());
        fuzz::Require(SameAnswer(aligned, outcome), "a misaligned block was answered unlike the same block aligned");
    }
    // UIGetDeviceData and UIPutDeviceData behave exactly as the method they
    // call: the same input through that method on a fresh machine gives the
    // same answer and header.
    if (size > 0 && (data[0] & 0x03) >= kUiGet) {
        const Outcome plain = RunOnce(data, size, true, Alignment::AsInput);
        handed.insert(handed.end(), plain.handed.begin(), plain.handed.end());
        fuzz::Require(plain.hr == outcome.hr, "a UI method answered unlike the method it calls");
        const std::size_t header = std::min(outcome.block.size(), sizeof(OVODriver_ERROR));
        fuzz::Require(plain.block.size() == outcome.block.size() && SameHeader(plain, outcome, header),
                      "a UI method left another header than the method it calls");
    }
    for (BSTR text : handed) SysFreeString(text);
    return 0;
}
