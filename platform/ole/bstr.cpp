// BSTR: a 32-bit byte count, then the UTF-16 data, then a 16-bit NUL. The
// pointer handed out points at the data, so a BSTR reads as a NUL-terminated
// OLECHAR string and its length (which may count embedded NULs) sits just
// before it.
#include "platform/ole.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kPrefixBytes = sizeof(std::uint32_t);
constexpr std::size_t kTerminatorBytes = sizeof(OLECHAR);
// The count must fit the 32-bit prefix together with the terminator.
constexpr std::uint64_t kMaxBytes = UINT32_MAX - kPrefixBytes - kTerminatorBytes;

std::byte* BlockOf(BSTR bstr) {
    return reinterpret_cast<std::byte*>(bstr) - kPrefixBytes;
}

// data may be null: the string is then zero-filled, where Windows leaves it
// undefined for the caller to write.
BSTR AllocateBytes(const void* data, std::uint64_t bytes) {
    if (bytes > kMaxBytes) {
        return nullptr;
    }
    auto* block = static_cast<std::byte*>(std::calloc(1, kPrefixBytes + bytes + kTerminatorBytes));
    if (block == nullptr) {
        return nullptr;
    }
    const auto count = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &count, sizeof count);
    if (data != nullptr && bytes != 0) {
        std::memcpy(block + kPrefixBytes, data, bytes);
    }
    return reinterpret_cast<BSTR>(block + kPrefixBytes);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
    if (psz == nullptr) {
        return nullptr;
    }
    std::uint64_t length = 0;
    while (psz[length] != 0) {
        ++length;
    }
    return AllocateBytes(psz, length * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    return AllocateBytes(strIn, std::uint64_t{ui} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) {
    return AllocateBytes(psz, len);
}

void SysFreeString(BSTR bstrString) {
    if (bstrString != nullptr) {
        std::free(BlockOf(bstrString));
    }
}

UINT SysStringByteLen(BSTR bstr) {
    if (bstr == nullptr) {
        return 0;
    }
    std::uint32_t count = 0;
    std::memcpy(&count, BlockOf(bstr), sizeof count);
    return count;
}

UINT SysStringLen(BSTR pbstr) {
    return SysStringByteLen(pbstr) / sizeof(OLECHAR);
}
