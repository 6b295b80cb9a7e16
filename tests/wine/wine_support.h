// Helpers of the tests that run under Wine against the registered module.
#pragma once

#include "kelpdev/kelpdev.h"

#include <gtest/gtest.h>

#include <string>

namespace kelp::wine_tests {

// One single-threaded apartment per test, as the package's programs use.
class ComTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// Holds one reference.
template <typename T>
class Ref {
public:
    Ref() = default;
    ~Ref() { Reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }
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

inline std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text);
    return out;
}

inline HRESULT CreateDriver(IOVODriver** driver) {
    CLSID clsid{};
    const HRESULT hr = CLSIDFromProgID(L"kelpdev.OVODriver", &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOVODriver, reinterpret_cast<void**>(driver));
}

}  // namespace kelp::wine_tests
