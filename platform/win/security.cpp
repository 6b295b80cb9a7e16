// Process token and file access lists on the Windows API.
#include "platform/win/security.h"

#if defined(_WIN32)

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

namespace kelp::platform::win {
namespace {

struct LocalDeleter {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalDeleter>;

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// Rights that let the holder change what the loader would read: the data,
// what a folder holds, the object's place (a renamed folder can be replaced
// by another), its access list and its owner.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                      WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// NT SERVICE\TrustedInstaller, which owns the system's own files.
constexpr char kTrustedInstallerSid[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

bool IsTrustedInstaller(PSID sid) {
    PSID installer = nullptr;
    if (!ConvertStringSidToSidA(kTrustedInstallerSid, &installer)) return false;
    const LocalMemory owned(installer);
    return EqualSid(sid, installer) != 0;
}

bool IsAdministration(PSID sid) {
    return sid != nullptr && IsValidSid(sid) &&
           (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid) ||
            IsTrustedInstaller(sid));
}

class WinSecurity final : public Security {
public:
    bool QueryProcessToken(ProcessToken* result) override {
        HANDLE raw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
        const OwnedHandle token(raw);

        TOKEN_ELEVATION elevation{};
        DWORD size = 0;
        if (!GetTokenInformation(raw, TokenElevation, &elevation, sizeof elevation, &size)) return false;

        DWORD needed = 0;
        GetTokenInformation(raw, TokenUser, nullptr, 0, &needed);
        if (needed < sizeof(TOKEN_USER)) return false;
        std::vector<unsigned char> buffer(needed);
        if (!GetTokenInformation(raw, TokenUser, buffer.data(), needed, &needed)) return false;
        const PSID user = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;

        result->elevated = elevation.TokenIsElevated != 0;
        result->serviceAccount = IsWellKnownSid(user, WinLocalSystemSid) || IsWellKnownSid(user, WinLocalServiceSid) ||
                                 IsWellKnownSid(user, WinNetworkServiceSid);
        return true;
    }

    bool WritableByAdministratorsOnly(const char* fullPath) override {
        PSID owner = nullptr;
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const DWORD error =
            GetNamedSecurityInfoA(fullPath, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                  &owner, nullptr, &dacl, nullptr, &descriptor);
        if (error != ERROR_SUCCESS) return false;
        const LocalMemory owned(descriptor);
        return OnlyAdministratorsMayChange(owner, dacl);
    }
};

}  // namespace

bool OnlyAdministratorsMayChange(PSID owner, PACL dacl) {
    // The owner may always rewrite the access list.
    if (!IsAdministration(owner)) return false;
    if (dacl == nullptr) return false;

    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(dacl, index, &entry)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
            // Both lay out the mask and then the trustee's SID.
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
            if ((allowed->Mask & kChangeRights) == 0) break;
            const PSID trustee = const_cast<DWORD*>(&allowed->SidStart);
            // CREATOR OWNER names nobody on the object itself and, handed
            // down, whoever creates a child, who already had to be allowed
            // to write the folder.
            if (IsValidSid(trustee) && IsWellKnownSid(trustee, WinCreatorOwnerSid)) break;
            if (!IsAdministration(trustee)) return false;
            break;
        }
        case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
        case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
            // Not expected on files; whom they name is not read here, so any
            // change right they grant counts against the folder.
            if ((static_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(entry)->Mask & kChangeRights) != 0) return false;
            break;
        default:
            // Denials and audit entries can only take rights away.
            break;
        }
    }
    return true;
}

Security& SystemSecurity() {
    static WinSecurity instance;
    return instance;
}

}  // namespace kelp::platform::win

#endif
