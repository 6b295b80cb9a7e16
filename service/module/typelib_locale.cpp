/*
 * Makes a registered type library visible under the neutral locale by copying the path of each
 * platform entry from the given locale's key to locale "0". It reads what an earlier type library
 * registration wrote, so that has to run first.
 */
#include "service/module/typelib_locale.h"

#include "platform/registry_key.h"

namespace kelp::service {

using namespace kelp::platform;

namespace {

HRESULT FromWin32(std::uint32_t error) {
    return error == kErrorSuccess ? S_OK : static_cast<HRESULT>((error & 0x0000FFFFu) | 0x80070000u);
}

}  // namespace

HRESULT AddNeutralTypeLibEntry(Registry& registry, const std::string& libid, const std::string& version,
                               const std::string& locale) {
    const std::string base = "TypeLib\\" + libid + "\\" + version + "\\";
    std::uint32_t error = kErrorSuccess;
    const RegKey registered = RegKey::Open(registry, kHkeyClassesRoot, (base + locale).c_str(), kKeyRead, &error);
    // An open that fails without an error code is still reported as a failure, as file not found.
    if (!registered) return FromWin32(error != kErrorSuccess ? error : kErrorFileNotFound);

    bool copied = false;
    for (const char* platformName : {"win32", "win64"}) {
        const RegKey source = RegKey::Open(registry, registered.handle(), platformName, kKeyRead);
        // A library is often registered for one platform only, so a missing entry is skipped; one
        // copied entry is enough for S_OK.
        if (!source) continue;
        const std::optional<std::string> path = source.ReadString("");
        if (!path) continue;
        const RegKey neutral =
            RegKey::Create(registry, kHkeyClassesRoot, (base + "0\\" + platformName).c_str(), kKeyAllAccess, &error);
        if (!neutral) return FromWin32(error);
        error = neutral.WriteString("", *path);
        if (error != kErrorSuccess) return FromWin32(error);
        copied = true;
    }
    return copied ? S_OK : FromWin32(kErrorFileNotFound);
}

}  // namespace kelp::service
