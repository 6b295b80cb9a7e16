// Scoped registry key and typed value helpers over platform::Registry.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelp::platform {

class RegKey {
public:
    RegKey() = default;
    RegKey(Registry& registry, RegKeyHandle handle) noexcept : registry_(&registry), handle_(handle) {}
    RegKey(RegKey&& other) noexcept : registry_(other.registry_), handle_(other.handle_) { other.handle_ = 0; }
    RegKey& operator=(RegKey&& other) noexcept {
        if (this != &other) {
            Reset();
            registry_ = other.registry_;
            handle_ = other.handle_;
            other.handle_ = 0;
        }
        return *this;
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    ~RegKey() { Reset(); }

    static RegKey Open(Registry& registry, RegKeyHandle parent, const char* subKey, std::uint32_t access,
                       std::uint32_t* error = nullptr);
    static RegKey Create(Registry& registry, RegKeyHandle parent, const char* subKey, std::uint32_t access,
                         std::uint32_t* error = nullptr);

    explicit operator bool() const noexcept { return handle_ != 0; }
    RegKeyHandle handle() const noexcept { return handle_; }

    // A REG_DWORD value; nullopt when missing or of another type or size.
    std::optional<std::uint32_t> ReadDword(const char* name) const;
    std::optional<std::string> ReadString(const char* name) const;
    // The value's bytes whatever its type (`type`, may be null, receives
    // it); nullopt when it is missing.
    std::optional<std::vector<std::uint8_t>> ReadBytes(const char* name, std::uint32_t* type = nullptr) const;
    std::uint32_t WriteDword(const char* name, std::uint32_t value) const;
    std::uint32_t WriteString(const char* name, const std::string& value) const;
    std::uint32_t WriteBinary(const char* name, const void* data, std::uint32_t size) const;
    std::uint32_t DeleteValue(const char* name) const;

    void Reset() noexcept;

private:
    friend class SavedRegValue;
    Registry* registry_ = nullptr;
    RegKeyHandle handle_ = 0;
};

// A value as it was before a change, to put back when a later step of the
// same change fails: its type and bytes, or that it did not exist. A value
// that could not be read is left alone by Restore.
class SavedRegValue {
public:
    static SavedRegValue Of(const RegKey& key, const char* name);
    // Writes the old bytes back, or deletes the value when there was none.
    std::uint32_t Restore(const RegKey& key, const char* name) const;
    // The old bytes; null when the value did not exist or could not be read.
    const std::vector<std::uint8_t>* Bytes() const noexcept { return state_ == State::Present ? &bytes_ : nullptr; }

private:
    enum class State : std::uint8_t { Unknown, Absent, Present };
    State state_ = State::Unknown;
    std::uint32_t type_ = 0;
    std::vector<std::uint8_t> bytes_;
};

// Reads a REG_DWORD below a predefined key; `fallback` when the key or value
// is missing.
std::uint32_t ReadDwordOr(Registry& registry, RegKeyHandle root, const char* subKey, const char* name,
                          std::uint32_t fallback);

}  // namespace kelp::platform
