// The graphics probes on the real libraries: DXGI, Direct3D 11 and 10.1,
// OpenGL through WGL and the maker's OpenCL driver. Every library is loaded
// from the system directory by its full path, and everything a probe creates
// is released before it returns.
#include "platform/graphics_probes.h"

#if defined(_WIN32)

#include "kelpdev/com_types.h"

#include <dxgi.h>

#include <array>
#include <cstring>
#include <string>

namespace kelp::platform {
namespace {

// A library of the system directory, freed at scope end.
class SystemLibrary {
public:
    // GetSystemDirectoryA returns the length without the terminator when the path fits, and the
    // size it needs when it does not, so a result of MAX_PATH or more means the buffer holds no
    // usable path. In both that case and the zero one, module_ stays null and the object tests
    // false.
    explicit SystemLibrary(const char* fileName) {
        char directory[MAX_PATH];
        const UINT length = GetSystemDirectoryA(directory, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return;
        const std::string path = std::string(directory, length) + "\\" + fileName;
        // Its own dependencies come from the system directory too.
        module_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        // The error code has to be read straight after the failed load. Any other code, such as a
        // missing file, is final and gets no second attempt.
        if (module_ == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
            // Systems without the search flags: the full path still names
            // exactly one file.
            module_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        }
    }
    ~SystemLibrary() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // A copy would hold the same module_ and free it a second time, taking away a reference this
    // object does not own.
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    explicit operator bool() const noexcept { return module_ != nullptr; }
    // Call this only after the object has tested true: GetProcAddress with a null module searches
    // the program's own executable instead. The pointer is good only while this object lives, and
    // a name the library does not export gives null. Nothing checks Fn against the real function,
    // so the alias has to match its signature exactly.
    template <typename Fn>
    Fn Entry(const char* name) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

private:
    HMODULE module_ = nullptr;
};

// Takes the pointer by reference so that the caller's variable is cleared as well. A second call,
// or a call on a pointer that a failed create left null, then does nothing.
template <typename T>
void ReleaseCom(T*& pointer) {
    if (pointer != nullptr) pointer->Release();
    pointer = nullptr;
}

// The entry points, declared with the plain types they take on x64 (the
// devices are only released, so IUnknown is all that is needed of them).
using CreateDxgiFactoryFn = HRESULT(WINAPI*)(REFIID, void**);
using D3D11CreateDeviceFn = HRESULT(WINAPI*)(void* adapter, int driverType, HMODULE software, UINT flags,
                                             const int* levels, UINT levelCount, UINT sdkVersion, IUnknown** device,
                                             int* obtained, IUnknown** context);
using D3D10CreateDevice1Fn = HRESULT(WINAPI*)(void* adapter, int driverType, HMODULE software, UINT flags,
                                              int level, UINT sdkVersion, IUnknown** device);
using WglCreateContextFn = HGLRC(WINAPI*)(HDC);
using WglMakeCurrentFn = BOOL(WINAPI*)(HDC, HGLRC);
using WglDeleteContextFn = BOOL(WINAPI*)(HGLRC);
using GlGetStringFn = const unsigned char*(WINAPI*)(unsigned int);
using ClGetPlatformIdsFn = std::int32_t(WINAPI*)(std::uint32_t, void**, std::uint32_t*);
using ClGetPlatformInfoFn = std::int32_t(WINAPI*)(void*, std::uint32_t, std::size_t, void*, std::size_t*);

// IDXGIFactory.
constexpr GUID kIidDxgiFactory = {0x7B7166EC, 0x21C7, 0x44AE, {0xB2, 0x1A, 0xC9, 0xAE, 0x32, 0x1A, 0xE3, 0x69}};
// The two enumerations number their drivers differently, so these constants must not be swapped:
// in the Direct3D 11 one 0 means an unknown driver type, and in the Direct3D 10 one 1 means the
// reference device.
constexpr int kDriverTypeHardware11 = 1;  // D3D_DRIVER_TYPE_HARDWARE
constexpr int kDriverTypeHardware10 = 0;  // D3D10_DRIVER_TYPE_HARDWARE
constexpr UINT kCreateSingleThreaded = 1;
constexpr UINT kD3D11SdkVersion = 7;
constexpr UINT kD3D10_1SdkVersion = 0x20;
constexpr unsigned int kGlVersion = 0x1F02;
constexpr std::uint32_t kClPlatformVersion = 0x0901;
constexpr std::int32_t kClSuccess = 0;

// Holds no state between calls: a probe loads its library, resolves what it needs, makes the calls
// and gives everything back. The status tells how far it got. The output parameters are written
// only on the way to Succeeded, so after any other status the caller still has its old values.
class WinGraphicsProbes final : public GraphicsProbes {
public:
    ProbeStatus DxgiAdapterMemory(AdapterMemory* memory) override {
        // Declared before the COM pointers and released after them: the factory's and adapter's
        // code lives in this library, so both must be gone before the destructor unloads it.
        const SystemLibrary dxgi("dxgi.dll");
        if (!dxgi) return ProbeStatus::NoLibrary;
        const auto create = dxgi.Entry<CreateDxgiFactoryFn>("CreateDXGIFactory");
        if (create == nullptr) return ProbeStatus::NoEntryPoint;
        IDXGIFactory* factory = nullptr;
        if (FAILED(create(kIidDxgiFactory, reinterpret_cast<void**>(&factory))) || factory == nullptr) {
            return ProbeStatus::CallFailed;
        }
        IDXGIAdapter* adapter = nullptr;
        DXGI_ADAPTER_DESC desc{};
        // DXGI_ERROR_NOT_FOUND: no adapter at all.
        const bool described = SUCCEEDED(factory->EnumAdapters(0, &adapter)) && adapter != nullptr &&
                               SUCCEEDED(adapter->GetDesc(&desc));
        // Both releases come before the result is tested, so a failed enumeration or description
        // leaks neither object. The description is a plain copy in desc and stays readable
        // afterwards.
        ReleaseCom(adapter);
        ReleaseCom(factory);
        if (!described) return ProbeStatus::CallFailed;
        memory->dedicatedVideo = desc.DedicatedVideoMemory;
        memory->dedicatedSystem = desc.DedicatedSystemMemory;
        memory->sharedSystem = desc.SharedSystemMemory;
        return ProbeStatus::Succeeded;
    }

    ProbeStatus Direct3D11FeatureLevel(std::span<const std::uint32_t> levels, std::uint32_t* obtained) override {
        const SystemLibrary d3d11("d3d11.dll");
        if (!d3d11) return ProbeStatus::NoLibrary;
        const auto create = d3d11.Entry<D3D11CreateDeviceFn>("D3D11CreateDevice");
        if (create == nullptr) return ProbeStatus::NoEntryPoint;
        // The function wants signed levels, hence the copy. At most 16 are passed on: from a list
        // of 20, the last four are dropped without an error.
        std::array<int, 16> list{};
        const std::size_t count = levels.size() < list.size() ? levels.size() : list.size();
        for (std::size_t i = 0; i < count; ++i) list[i] = static_cast<int>(levels[i]);
        IUnknown* device = nullptr;
        IUnknown* context = nullptr;
        int level = 0;
        // A null adapter means the default one. The runtime tries the levels in list order and
        // reports the first it can create, so one call covers the whole list and the caller's
        // order decides which level wins.
        const HRESULT hr = create(nullptr, kDriverTypeHardware11, nullptr, kCreateSingleThreaded, list.data(),
                                  static_cast<UINT>(count), kD3D11SdkVersion, &device, &level, &context);
        ReleaseCom(context);
        ReleaseCom(device);
        if (FAILED(hr)) return ProbeStatus::CallFailed;
        *obtained = static_cast<std::uint32_t>(level);
        return ProbeStatus::Succeeded;
    }

    ProbeStatus Direct3D10_1FeatureLevel(std::span<const std::uint32_t> levels, std::uint32_t* obtained) override {
        const SystemLibrary d3d10_1("d3d10_1.dll");
        if (!d3d10_1) return ProbeStatus::NoLibrary;
        const auto create = d3d10_1.Entry<D3D10CreateDevice1Fn>("D3D10CreateDevice1");
        if (create == nullptr) return ProbeStatus::NoEntryPoint;
        // Unlike Direct3D 11, this function takes a single level per call, so the loop does the
        // trying: the first level that yields a device is the answer. With an empty list nothing
        // is created and the result is CallFailed.
        for (const std::uint32_t level : levels) {
            IUnknown* device = nullptr;
            const HRESULT hr = create(nullptr, kDriverTypeHardware10, nullptr, kCreateSingleThreaded,
                                      static_cast<int>(level), kD3D10_1SdkVersion, &device);
            ReleaseCom(device);
            if (SUCCEEDED(hr)) {
                *obtained = level;
                return ProbeStatus::Succeeded;
            }
        }
        return ProbeStatus::CallFailed;
    }

    // The temporary library is loaded, tested and freed within this one expression; no entry point
    // is looked up.
    bool Direct3D10Present() override { return static_cast<bool>(SystemLibrary("d3d10.dll")); }

    ProbeStatus OpenGlVersion(std::string* version, bool* isNull) override {
        const SystemLibrary gl("opengl32.dll");
        if (!gl) return ProbeStatus::NoLibrary;
        const auto createContext = gl.Entry<WglCreateContextFn>("wglCreateContext");
        const auto makeCurrent = gl.Entry<WglMakeCurrentFn>("wglMakeCurrent");
        const auto deleteContext = gl.Entry<WglDeleteContextFn>("wglDeleteContext");
        const auto getString = gl.Entry<GlGetStringFn>("glGetString");
        // Checked before the screen's device context is taken, so this return has nothing to give
        // back.
        if (createContext == nullptr || makeCurrent == nullptr || deleteContext == nullptr || getString == nullptr) {
            return ProbeStatus::NoEntryPoint;
        }
        HDC screen = GetDC(nullptr);
        if (screen == nullptr) return ProbeStatus::CallFailed;
        PIXELFORMATDESCRIPTOR format{};
        format.nSize = sizeof format;
        format.nVersion = 1;
        format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        format.iPixelType = PFD_TYPE_RGBA;
        format.cColorBits = 32;
        format.cDepthBits = 32;
        format.iLayerType = PFD_MAIN_PLANE;
        static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);
        // Stays CallFailed unless the version is actually read. Each failing step below simply
        // falls through to the cleanup of what was obtained so far.
        ProbeStatus status = ProbeStatus::CallFailed;
        const int chosen = ChoosePixelFormat(screen, &format);
        // WGL creates a context only for a device context that already has a pixel format, so this
        // has to succeed first.
        if (chosen != 0 && SetPixelFormat(screen, chosen, &format)) {
            HGLRC context = createContext(screen);
            if (context != nullptr) {
                if (makeCurrent(screen, context)) {
                    // glGetString answers only while a context is current on this thread, and the
                    // string belongs to the driver. It is therefore copied before the context
                    // goes. A null answer still counts as Succeeded, with an empty version and
                    // isNull set.
                    const unsigned char* text = getString(kGlVersion);
                    *isNull = text == nullptr;
                    version->assign(text == nullptr ? "" : reinterpret_cast<const char*>(text));
                    status = ProbeStatus::Succeeded;
                    // The context is detached from the thread before it is deleted.
                    makeCurrent(nullptr, nullptr);
                }
                deleteContext(context);
            }
        }
        ReleaseDC(nullptr, screen);
        return status;
    }

    ProbeStatus OpenClPlatformVersions(const char* libraryName, std::uint32_t maxPlatforms, std::uint32_t textBytes,
                                       std::vector<std::string>* versions) override {
        const SystemLibrary cl(libraryName);
        if (!cl) return ProbeStatus::NoLibrary;
        const auto platformIds = cl.Entry<ClGetPlatformIdsFn>("clGetPlatformIDs");
        if (platformIds == nullptr) return ProbeStatus::NoEntryPoint;
        std::vector<void*> platforms(maxPlatforms, nullptr);
        std::uint32_t count = 0;
        if (platformIds(maxPlatforms, platforms.data(), &count) != kClSuccess) return ProbeStatus::CallFailed;
        const auto platformInfo = cl.Entry<ClGetPlatformInfoFn>("clGetPlatformInfo");
        if (platformInfo == nullptr) return ProbeStatus::NoEntryPoint;
        // The library counts every platform it has, which may be more than
        // the list it was given room for.
        if (count > maxPlatforms) count = maxPlatforms;
        versions->clear();
        // One byte more than the driver is told about, so the text ends in a zero even if the
        // driver fills its whole share: for textBytes of 128 the buffer has 129.
        std::vector<char> text(textBytes + 1u, '\0');
        for (std::uint32_t i = 0; i < count; ++i) {
            std::memset(text.data(), 0, text.size());
            // A platform that fails to answer, for example because its text does not fit in
            // textBytes, is left out. The result can therefore be shorter than the platform count,
            // or empty, and a position in it does not identify a platform.
            if (platformInfo(platforms[i], kClPlatformVersion, textBytes, text.data(), nullptr) != kClSuccess) {
                continue;
            }
            versions->emplace_back(text.data(), strnlen(text.data(), textBytes));
        }
        return ProbeStatus::Succeeded;
    }
};

}  // namespace

// Built on the first call and shared by all callers, who get a reference they must not delete.
GraphicsProbes& SystemGraphicsProbes() {
    static WinGraphicsProbes instance;
    return instance;
}

}  // namespace kelp::platform

#endif
