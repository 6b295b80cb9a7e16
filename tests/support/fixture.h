// A fresh simulated machine and process for each test, and a driver object on it.
#pragma once

#include "kelpdev/kelpdev.h"
#include "service/driver_object.h"
#include "sim/machine.h"

#include <gtest/gtest.h>

#include <memory>

namespace kelp::testing {

// The value of a field of a packed wire struct. gtest's assertions bind
// their operands to references, which a packed field's address may not
// carry: pass the field through this first.
template <typename T>
constexpr T Packed(T value) noexcept {
    return value;
}

// Releases a COM interface at scope end.
template <typename T>
struct ComPtr {
    T* p = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            p = other.p;
            other.p = nullptr;
        }
        return *this;
    }
    ~ComPtr() { Reset(); }
    void Reset() {
        if (p != nullptr) p->Release();
        p = nullptr;
    }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    void** out() { return reinterpret_cast<void**>(&p); }
};

class DriverTest : public ::testing::Test {
protected:
    explicit DriverTest(const char* machineName = "default") : machine(sim::Machine::Named(machineName)) {}

    // Creates a driver object on the machine (tests may change the machine first).
    ComPtr<IOVODriver> NewDriver() {
        ComPtr<IOVODriver> driver;
        const HRESULT hr = service::CreateDriverObject(*machine, process, nullptr, IID_IOVODriver, driver.out());
        EXPECT_EQ(hr, S_OK);
        return driver;
    }

    // The context the object's handlers run with, for tests that call the
    // service's internals directly.
    static config::Context Impl(IOVODriver* driver) { return static_cast<service::COVODriver*>(driver)->context(); }

    std::unique_ptr<sim::Machine> machine;
    driver::ProcessState process;
};

}  // namespace kelp::testing
