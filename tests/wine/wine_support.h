// Helpers of the tests that run under Wine against the registered module.
#pragma once

#include "kelpdev/kelpdev.h"

#include <aclapi.h>
#include <gtest/gtest.h>

#include <string>

namespace kelp::wine_tests {

// One single-threaded apartment per test, as the package's programs use.
class ComTest : public ::testing::Test {
protected:
    // SUCCEEDED also accepts S_FALSE, the answer when the thread is already initialized; that
    // answer needs its CoUninitialize as well.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// Holds one reference.
template <typename T>
class Ref {
public:
    Ref() = default;
    ~Ref() { Reset(); }
    // A copy would release the same single reference a second time.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    // For calls that hand back a counted pointer, which is stored without another AddRef. Merely
    // asking for the address drops the reference held so far, so take it only when the old object
    // is no longer needed.
    T** out() {
        Reset();
        return &p_;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    void Reset() {
        if (p_ != nullptr) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

// Only the low byte of each character is kept, so the result is faithful for ASCII alone: U+0141
// would become 0x41, the letter A. Null gives an empty string.
inline std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text);
    return out;
}

// Finds the class by its registered name, as a script would, and loads it in process. The caller
// owns the reference.
inline HRESULT CreateDriver(IOVODriver** driver) {
    CLSID clsid{};
    const HRESULT hr = CLSIDFromProgID(L"kelpdev.OVODriver", &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOVODriver, reinterpret_cast<void**>(driver));
}

// The rights an object's access list grants one account: `nullDacl` tells
// that the object has no list at all (every account has full access).
struct GrantedRights {
    bool nullDacl = false;
    // The union of the account's allow entries; deny entries are not subtracted.
    DWORD mask = 0;
};

inline GrantedRights RightsOf(HANDLE object, PSID sid) {
    GrantedRights rights;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        // A failed read looks like a list without an entry for the account: no null list and mask
        // 0.
        return rights;
    }
    rights.nullDacl = dacl == nullptr;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // SidStart is the first part of a SID stored inside the entry itself, so its address
        // serves as the SID.
        if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && EqualSid(&allowed->SidStart, sid)) {
            rights.mask |= allowed->Mask;
        }
    }
    // The list lies inside the descriptor, so it is freed with it and only after the loop.
    LocalFree(descriptor);
    return rights;
}

// S-1-1-0 and S-1-5-32-544, freed with the holder.
class WellKnownSid {
public:
    static WellKnownSid Everyone() {
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        WellKnownSid sid;
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid.sid_);
        return sid;
    }
    static WellKnownSid Administrators() {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        WellKnownSid sid;
        AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                 &sid.sid_);
        return sid;
    }
    // The source is emptied so that FreeSid runs once for each allocation.
    WellKnownSid(WellKnownSid&& other) noexcept : sid_(other.sid_) { other.sid_ = nullptr; }
    WellKnownSid(const WellKnownSid&) = delete;
    WellKnownSid& operator=(const WellKnownSid&) = delete;
    ~WellKnownSid() {
        if (sid_ != nullptr) FreeSid(sid_);
    }
    PSID get() const { return sid_; }

private:
    WellKnownSid() = default;
    PSID sid_ = nullptr;
};

}  // namespace kelp::wine_tests
