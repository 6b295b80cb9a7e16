/*
 * Checks how the driver's data methods route a call: the GUID picks a catalogue row, the direction
 * and block size pick a handler, and the error header in the caller's block is cleared on the way.
 * Most tests lay recording handlers over a row with ScopedHandlerOverride, so the outcome shows in
 * the result code, in Recorder and in the block's bytes. Recorder's state is static and shared by
 * all tests, so it has to be reset before each measurement. Blocks start out filled with 0xCD,
 * which makes any write visible.
 */
#include "service/catalog.h"
#include "platform/ole.h"
#include "service/handlers.h"
#include "support/fixture.h"

#include <array>
#include <cstring>
#include <vector>

namespace kelp::service {
namespace {

using testing::ComPtr;

// Records which of a row's handlers ran.
struct Recorder {
    // Static because handlers are plain function pointers and have no object to carry state.
    static inline int calls = 0;
    // -1 means that no handler has run since the last Reset.
    static inline int variant = -1;
    // Each V is a separate function with its own address, which is how a test tells the first
    // handler of a pair from the second.
    template <int V>
    static driver::Result Handler(const HandlerContexts&, unsigned char* block) {
        ++calls;
        variant = V;
        // Byte 24 is the first one after the header, so this write shows that the handler ran
        // without disturbing HeaderCleared.
        block[24] = 0xAB;
        // A code that differs from the failures tested here, so it can only have come from the
        // handler.
        return driver::Result::Status(static_cast<HRESULT>(0x1234));
    }
    static void Reset() {
        calls = 0;
        variant = -1;
    }
};

constexpr RowHandler kFirst{&Recorder::Handler<0>};
constexpr RowHandler kSecond{&Recorder::Handler<1>};
// Get handlers first, then Put. Both directions use the same pair, so variant is the index that
// the size selected.
constexpr RowHandlers kBoth{{kFirst, kSecond}, {kFirst, kSecond}};

class DispatchTest : public testing::DriverTest {
protected:
    void SetUp() override {
        Recorder::Reset();
        driver = NewDriver();
    }

    // A block filled with a marker, so that writes show.
    static std::vector<unsigned char> Block(std::size_t size) { return std::vector<unsigned char>(size, 0xCD); }

    // A negative cb stands for the block's own size. Tests that need to pass a negative size must
    // therefore call the driver directly.
    HRESULT Get(int row, std::vector<unsigned char>& block, LONG cb = -1) {
        GUID guid = kOperationCatalog[row].guid;
        return driver->GetDeviceData(&guid, cb < 0 ? static_cast<LONG>(block.size()) : cb, block.data());
    }
    HRESULT Put(int row, std::vector<unsigned char>& block, LONG cb = -1) {
        GUID guid = kOperationCatalog[row].guid;
        return driver->PutDeviceData(&guid, cb < 0 ? static_cast<LONG>(block.size()) : cb, block.data());
    }

    // Looks at 24 bytes at most and stops earlier in a shorter block, so it does not read past the
    // end.
    static bool HeaderCleared(const std::vector<unsigned char>& block) {
        return std::all_of(block.begin(), block.begin() + std::min<std::size_t>(24, block.size()),
                           [](unsigned char b) { return b == 0; });
    }

    ComPtr<IOVODriver> driver;
};

TEST_F(DispatchTest, UnknownGuidAnswersUnsupportedWithClearedHeader) {
    GUID guid = kOperationCatalog[0].guid;
    // Changes one bit of the last byte, which is enough to make the GUID unknown.
    guid.Data4[7] ^= 1;
    auto block = Block(32);
    EXPECT_EQ(driver->GetDeviceData(&guid, 32, block.data()), E_UNSUPPORTED_OPERATION);
    EXPECT_TRUE(HeaderCleared(block));
    // Clearing has to stop at the end of the header; the payload keeps its marker.
    EXPECT_EQ(block[24], 0xCD);
    EXPECT_EQ(driver->PutDeviceData(&guid, 32, block.data()), E_UNSUPPORTED_OPERATION);
}

TEST_F(DispatchTest, NullDataAndEmptyBlocksWriteNothing) {
    GUID guid = kOperationCatalog[0].guid;
    auto block = Block(32);
    EXPECT_EQ(driver->GetDeviceData(&guid, 32, nullptr), E_POINTER);
    EXPECT_EQ(driver->PutDeviceData(&guid, 32, nullptr), E_POINTER);
    for (const LONG cb : {0, -1}) {
        EXPECT_EQ(driver->GetDeviceData(&guid, cb, block.data()), E_INVALIDARG);
        EXPECT_EQ(driver->PutDeviceData(&guid, cb, block.data()), E_INVALIDARG);
    }
    // Compared with a fresh block: after a refused size not even the header may have been cleared.
    EXPECT_EQ(block, Block(32));
}

TEST_F(DispatchTest, ShortBlockIsClearedAsFarAsItReaches) {
    ScopedHandlerOverride row0(0, kBoth);
    // The storage is larger than the 10 bytes the call is told about, so clearing the full 24-byte
    // header would show as zeros from byte 10 on.
    std::vector<unsigned char> storage(40, 0xCD);
    GUID guid = kOperationCatalog[0].guid;
    EXPECT_EQ(driver->GetDeviceData(&guid, 10, storage.data()), E_INVALIDARG);
    EXPECT_TRUE(std::all_of(storage.begin(), storage.begin() + 10, [](unsigned char b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(storage.begin() + 10, storage.end(), [](unsigned char b) { return b == 0xCD; }));
    EXPECT_EQ(Recorder::calls, 0);
}

TEST_F(DispatchTest, CallerBstrInHeaderIsOverwrittenNotFreed) {
    ScopedHandlerOverride row0(0, kBoth);
    // An array on the stack, not an allocated BSTR. Passing it to SysFreeString would be invalid,
    // so the driver must treat the incoming header as raw bytes and just overwrite it.
    OLECHAR text[] = OLESTR("caller's");
    auto block = Block(32);
    // Each field gets a value other than the one expected after the call, so a field that was left
    // alone is noticed.
    OVODriver_ERROR header{1, 77, OVOERROR_REGISTRY, text};
    std::memcpy(block.data(), &header, sizeof(header));
    EXPECT_EQ(Get(0, block), static_cast<HRESULT>(0x1234));
    std::memcpy(&header, block.data(), sizeof(header));
    EXPECT_EQ(header.ExtendedErrorBstr, nullptr);
    EXPECT_EQ(header.ErrorOccured, 0);
    EXPECT_EQ(header.LastSystemErrorVal, 0u);
    EXPECT_EQ(header.ExtendedError, OVOERROR_NO_ERROR);
}

// Which handler (or which failure) a block size selects, per row and direction.
struct SizeCase {
    int row;
    bool put;
    LONG cb;
    HRESULT expected;  // 0x1234 = a handler ran
    int variant;       // which one, or -1
};

TEST_F(DispatchTest, SizesSelectHandlers) {
    const HRESULT ran = static_cast<HRESULT>(0x1234);
    // Row 11 for Get: 20072 runs handler 0, 20464 and 30000 run handler 1, and 20100 fits neither
    // and fails with variant still -1.
    const SizeCase cases[] = {
        {0, false, 32, ran, 0},
        {0, false, 31, E_INVALIDARG, -1},
        {0, false, 33, E_INVALIDARG, -1},
        {4, false, 48, ran, 0},          // version numbers
        {4, false, 40, ran, 1},          // version text
        {4, false, 44, E_INVALIDARG, -1},
        {11, false, 20072, ran, 0},      // mode table
        {11, false, 20464, ran, 1},      // extended mode table
        {11, false, 30000, ran, 1},
        {11, false, 20100, E_INVALIDARG, -1},
        {11, true, 20072, ran, 0},
        {11, true, 20464, E_INVALIDARG, -1},
        {14, false, 40, ran, 0},
        {14, false, 144, ran, 1},
        {14, true, 144, ran, 1},
        {14, true, 72, E_INVALIDARG, -1},
        {61, true, 1, ran, 0},           // any size
        {61, true, 100000, ran, 0},
        {75, false, 20056, ran, 0},
        {75, false, 20072, ran, 1},
        {109, true, 7, ran, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << (c.put ? " put " : " get ") << c.cb);
        ScopedHandlerOverride override(c.row, kBoth);
        // Without this, a refused size would show the variant of the case before.
        Recorder::Reset();
        // The recording handler writes byte 24 whatever size it was given, so the storage must be
        // larger than cb for the cases of 1 and 7 bytes. The true cb is passed separately.
        auto block = Block(static_cast<std::size_t>(std::max<LONG>(c.cb, 32)));
        const HRESULT hr = c.put ? Put(c.row, block, c.cb) : Get(c.row, block, c.cb);
        EXPECT_EQ(hr, c.expected);
        EXPECT_EQ(Recorder::variant, c.variant);
        // With a smaller cb only part of the header belongs to the caller's block, so the rest
        // need not be zero.
        if (c.cb >= 24) {
            EXPECT_TRUE(HeaderCleared(block));
        }
    }
}

TEST_F(DispatchTest, DirectionWithoutHandlerIsUnsupported) {
    // Row 0 has only a Get; the reserved rows have neither, even when asked
    // with a plausible size.
    ScopedHandlerOverride row0(0, RowHandlers{{kFirst, RowHandler{}}, {}});
    auto block = Block(32);
    EXPECT_EQ(Put(0, block), E_UNSUPPORTED_OPERATION);
    for (const int row : {kRowGetProfileList, kRowGetCurrentSystemConfig, kRowGetModeEnumArgs,
                          kRowValidateOrAdviseCfgModeArgs, kRowGetOptimalMode, kRowDPTopology,
                          kRowGetSystemVersionsInfo}) {
        SCOPED_TRACE(row);
        auto big = Block(64);
        EXPECT_EQ(Get(row, big), E_UNSUPPORTED_OPERATION);
        EXPECT_EQ(Put(row, big), E_UNSUPPORTED_OPERATION);
        EXPECT_TRUE(HeaderCleared(big));
    }
    EXPECT_EQ(Recorder::calls, 0);
}

TEST_F(DispatchTest, UIMethodsBehaveExactlyLikeTheirPointerForms) {
    ScopedHandlerOverride row0(0, kBoth);
    for (const bool put : {false, true}) {
        // One size that runs the handler, one that the row refuses and one that is empty.
        for (const LONG cb : {32, 31, 0}) {
            // Two equal blocks, one for each form, so that every byte written can be compared as
            // well as the result.
            auto a = Block(32);
            auto b = Block(32);
            GUID guid = kOperationCatalog[0].guid;
            const HRESULT viaPointer = put ? driver->PutDeviceData(&guid, cb, a.data())
                                           : driver->GetDeviceData(&guid, cb, a.data());
            const HRESULT viaValue = put ? driver->UIPutDeviceData(kOperationCatalog[0].guid, cb, b.data())
                                         : driver->UIGetDeviceData(kOperationCatalog[0].guid, cb, b.data());
            EXPECT_EQ(viaPointer, viaValue);
            EXPECT_EQ(a, b);
        }
    }
}

TEST_F(DispatchTest, StructuredMethodsCheckTheirOwnGuid) {
    GUID wrong = kOperationCatalog[0].guid;
    const GUID own = kOperationCatalog[kRowGetSystemVersionsInfo].guid;
    std::array<unsigned char, 64> record{};
    // The marker lets the check below tell a cleared header from an untouched one.
    record.fill(0xCD);
    auto* versions = reinterpret_cast<OVO_SYSTEM_INFO_VERSIONS*>(record.data());
    // Uses the right GUID, so the null record alone causes the failure.
    EXPECT_EQ(driver->GetSystemVersionsInfo(own, nullptr), E_POINTER);
    EXPECT_EQ(driver->GetSystemVersionsInfo(wrong, versions), E_INVALIDARG);
    // The header is cleared either way.
    EXPECT_TRUE(std::all_of(record.begin(), record.begin() + 24, [](unsigned char b) { return b == 0; }));
    // Shows only that the method's own GUID gets past the check; what it then returns is left
    // open.
    EXPECT_NE(driver->GetSystemVersionsInfo(own, versions), E_INVALIDARG);
}

}  // namespace
}  // namespace kelp::service
