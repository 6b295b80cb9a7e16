// What the service posts and broadcasts, as a top-level window of another
// program of the package receives it: the power-settings message after a
// power-saving write (row 25 Put) and the display-change broadcast of a
// restore to defaults (row 109 Put). Windows need a display: run.sh runs
// these with a virtual X server, and the others without.
#include "kelpdev/operations.h"
#include "tests/wine/simulator_library.h"

#include <cstring>
#include <vector>

namespace kelp::wine_tests {
namespace {

constexpr char kWindowClass[] = "KelpTestWindow";
// Posted by the test to its own window after the call under test: the queue
// hands back what was posted before it first.
constexpr UINT kMarker = WM_APP + 17;

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A hidden top-level window, which broadcasts and posts to HWND_BROADCAST
// reach as they reach the control panel's; it keeps what arrives.
class TestWindow {
public:
    TestWindow() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassA(&windowClass);  // the class of an earlier test stays registered
        window_ = CreateWindowExA(0, kWindowClass, "kelp test window", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), this);
    }
    ~TestWindow() {
        if (window_ != nullptr) DestroyWindow(window_);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND handle() const { return window_; }

    // The messages of one kind that reached the window since the last call.
    // Posts to this thread's windows are queued before the poster returns,
    // so everything the service posted arrives before the marker; the
    // deadline only keeps a broken queue from hanging the test.
    std::vector<Received> Take(UINT message) {
        PostMessageA(window_, kMarker, 0, 0);
        const ULONGLONG deadline = GetTickCount64() + 5000;
        bool marked = false;
        while (!marked && GetTickCount64() < deadline) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.hwnd == window_ && msg.message == kMarker) {
                    marked = true;
                    break;
                }
                DispatchMessageA(&msg);
            }
            if (!marked) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
        EXPECT_TRUE(marked) << "the window's own marker never came back";
        std::vector<Received> taken;
        std::vector<Received> kept;
        for (const Received& r : received_) (r.message == message ? taken : kept).push_back(r);
        received_ = std::move(kept);
        return taken;
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        // Posted and sent messages alike: a display change Wine announced by
        // itself would be counted too.
        if (auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA))) {
            self->received_.push_back({message, wParam, lParam});
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    HWND window_ = nullptr;
    std::vector<Received> received_;
};

class WindowMessages : public SimulatorTest {
protected:
    void Open(const char* machine) {
        SetEnabled(1);
        SetMachineFile(machine);
        ASSERT_NE(window.handle(), nullptr) << "no top-level window (no display?), error " << GetLastError();
        ASSERT_EQ(CreateDriver(driver.out()), S_OK);
        ASSERT_TRUE(SimulatorLoaded());
        (void)window.Take(0);  // whatever creating the window brought
    }

    TestWindow window;
    Ref<IOVODriver> driver;
};

// Row 25 Put: a write the driver accepts posts "OVO_POWERSETTINGSCHANGE" to
// every top-level window, once, with both parameters 0; a write refused
// before it reaches the driver posts nothing.
TEST_F(WindowMessages, APowerSettingsWritePostsOneMessage) {
    ASSERT_NO_FATAL_FAILURE(Open("laptop-switchable"));
    const UINT message = RegisterWindowMessageA("OVO_POWERSETTINGSCHANGE");
    ASSERT_NE(message, 0u);
    GUID guid = OVO_GUID_POWER_SAVING_SETTINGS;

    OVO_POWER_SAVING_SETTINGS_DATA block{};
    block.source = OVO_POWER_MAINS;
    block.featureSet = OVO_POWER_FEATURES;
    block.enabledFeatures = OVO_POWER_FEATURE_4;
    block.value1 = 33;
    ASSERT_EQ(driver->PutDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block)), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    const std::vector<Received> posted = window.Take(message);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 0u);
    EXPECT_EQ(posted[0].lParam, 0);

    // Feature set 5 with its first setting above the driver's limit.
    OVO_POWER_SAVING_SETTINGS_DATA limited{};
    limited.source = OVO_POWER_MAINS;
    limited.featureSet = OVO_POWER_LIMITED;
    limited.set5Limit1 = 10;
    limited.set5Setting1 = 11;
    ASSERT_EQ(driver->PutDeviceData(&guid, sizeof limited, reinterpret_cast<unsigned char*>(&limited)), S_OK);
    EXPECT_EQ(limited.header.ErrorOccured, 1);
    EXPECT_EQ(limited.header.ExtendedError, OVOERROR_INVALID_PARAMETER);
    EXPECT_TRUE(window.Take(message).empty());
}

// Row 109 Put on a laptop whose panel is extended onto a monitor: the first
// restore changes the arrangement and announces it; then the display change
// is broadcast again only when the colour enhancement had been changed since.
TEST_F(WindowMessages, RestoringDefaultsBroadcastsOnlyWhenSomethingDiffered) {
    ASSERT_NO_FATAL_FAILURE(Open("laptop-extended"));
    // The broadcast carries the primary display's current mode as this
    // system reports it.
    DISPLAY_DEVICEA primary{};
    primary.cb = sizeof primary;
    ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 0, &primary, 0));
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    ASSERT_TRUE(EnumDisplaySettingsA(primary.DeviceName, ENUM_CURRENT_SETTINGS, &mode));
    const WPARAM depth = mode.dmBitsPerPel;
    const LPARAM size = static_cast<LPARAM>(MAKELPARAM(mode.dmPelsWidth, mode.dmPelsHeight));

    GUID restore = OVO_GUID_RESTORE_DEFAULTS;
    const auto restoreDefaults = [&] {
        unsigned char unread[4] = {};
        EXPECT_EQ(driver->PutDeviceData(&restore, sizeof unread, unread), S_OK);
        return window.Take(WM_DISPLAYCHANGE);
    };
    GUID configGuid = OVO_GUID_DISPLAY_CONFIG;
    const auto current = [&] {
        OVO_DISPLAY_CONFIG config{};
        EXPECT_EQ(driver->GetDeviceData(&configGuid, sizeof config, reinterpret_cast<unsigned char*>(&config)), S_OK);
        return config;
    };

    const std::vector<Received> first = restoreDefaults();
    ASSERT_EQ(first.size(), 1u) << "the arrangement changed";
    EXPECT_EQ(first[0].wParam, depth);
    EXPECT_EQ(first[0].lParam, size);
    const OVO_DISPLAY_CONFIG defaults = current();
    EXPECT_EQ(defaults.paths[0].displayBit, 0x1000u) << "the panel";
    EXPECT_EQ(defaults.paths[1].displayBit, 0u) << "alone";

    EXPECT_TRUE(restoreDefaults().empty()) << "already at the defaults";

    // The panel's colour enhancement changed by some other caller.
    GUID colourGuid = OVO_GUID_DISPLAY_COLOUR_DATA;
    OVO_DISPLAY_COLOUR_DATA_DATA colour{};
    colour.displayMask = 0x1000;
    std::memset(colour.colourData, 7, sizeof colour.colourData);
    ASSERT_EQ(driver->PutDeviceData(&colourGuid, sizeof colour, reinterpret_cast<unsigned char*>(&colour)), S_OK);
    ASSERT_EQ(colour.header.ErrorOccured, 0);
    const std::vector<Received> recoloured = restoreDefaults();
    ASSERT_EQ(recoloured.size(), 1u) << "the colour enhancement differed";
    EXPECT_EQ(recoloured[0].wParam, depth);
    EXPECT_EQ(recoloured[0].lParam, size);
    const OVO_DISPLAY_CONFIG unchanged = current();
    EXPECT_EQ(std::memcmp(&unchanged.paths, &defaults.paths, sizeof defaults.paths), 0);

    EXPECT_TRUE(restoreDefaults().empty());
}

}  // namespace
}  // namespace kelp::wine_tests
