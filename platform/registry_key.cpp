#include "platform/registry_key.h"

#include <utility>
#include <vector>

namespace kelp::platform {

RegKey RegKey::Open(Registry& registry, RegKeyHandle parent, const char* subKey, std::uint32_t access,
                    std::uint32_t* error) {
    RegKeyHandle handle = 0;
    const std::uint32_t status = registry.OpenKey(parent, subKey, access, &handle);
    // Written on success too, so a caller's variable never keeps an older code.
    if (error != nullptr) *error = status;
    return status == kErrorSuccess ? RegKey(registry, handle) : RegKey();
}

RegKey RegKey::Create(Registry& registry, RegKeyHandle parent, const char* subKey, std::uint32_t access,
                      std::uint32_t* error) {
    RegKeyHandle handle = 0;
    const std::uint32_t status = registry.CreateKey(parent, subKey, access, &handle, nullptr);
    if (error != nullptr) *error = status;
    return status == kErrorSuccess ? RegKey(registry, handle) : RegKey();
}

void RegKey::Reset() noexcept {
    // Clearing the handle afterwards makes a second call, or the destructor after it, do nothing.
    if (handle_ != 0 && registry_ != nullptr) registry_->CloseKey(handle_);
    handle_ = 0;
}

std::optional<std::uint32_t> RegKey::ReadDword(const char* name) const {
    // An empty key may have a null registry_, so this test must come before any use of it.
    if (handle_ == 0) return std::nullopt;
    std::uint32_t value = 0;
    std::uint32_t type = 0;
    std::uint32_t size = sizeof(value);
    if (registry_->QueryValue(handle_, name, &type, &value, &size) != kErrorSuccess) return std::nullopt;
    // A four-byte REG_BINARY fails on type, and a two-byte REG_DWORD fails on size.
    if (type != kRegDword || size != sizeof(value)) return std::nullopt;
    return value;
}

std::optional<std::string> RegKey::ReadString(const char* name) const {
    if (handle_ == 0) return std::nullopt;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    if (registry_->QueryValue(handle_, name, &type, nullptr, &size) != kErrorSuccess) return std::nullopt;
    if (type != kRegSz && type != kRegExpandSz) return std::nullopt;
    // The spare byte keeps the buffer non-empty: for a size of 0, a null pointer would turn the
    // next call into another size query. "ab" stored with its terminator has size 3, gets 4 bytes
    // here, and loses the terminator below.
    std::vector<char> buffer(size + 1, '\0');
    if (registry_->QueryValue(handle_, name, &type, buffer.data(), &size) != kErrorSuccess) return std::nullopt;
    std::string text(buffer.data(), size);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

std::optional<std::vector<std::uint8_t>> RegKey::ReadBytes(const char* name, std::uint32_t* type) const {
    if (handle_ == 0) return std::nullopt;
    std::uint32_t valueType = 0;
    // The value may grow between the two queries; ask again while it does.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::uint32_t size = 0;
        if (registry_->QueryValue(handle_, name, &valueType, nullptr, &size) != kErrorSuccess) return std::nullopt;
        std::vector<std::uint8_t> data(size);
        std::uint32_t got = size;
        const std::uint32_t status = registry_->QueryValue(handle_, name, &valueType, data.data(), &got);
        // If 4 bytes were reported but the value is now 8, the next round sizes the buffer anew;
        // after four such rounds the read gives up with nullopt.
        if (status == kErrorMoreData) continue;
        if (status != kErrorSuccess) return std::nullopt;
        // A value that shrank from 8 to 4 bytes is cut to 4. The upper bound keeps resize from
        // appending zeros that were never read.
        data.resize(got < size ? got : size);
        if (type != nullptr) *type = valueType;
        return data;
    }
    return std::nullopt;
}

SavedRegValue SavedRegValue::Of(const RegKey& key, const char* name) {
    SavedRegValue saved;
    if (!key) return saved;
    std::uint32_t type = 0;
    if (std::optional<std::vector<std::uint8_t>> bytes = key.ReadBytes(name, &type)) {
        saved.state_ = State::Present;
        saved.type_ = type;
        saved.bytes_ = std::move(*bytes);
        return saved;
    }
    std::uint32_t size = 0;
    if (key.registry_->QueryValue(key.handle_, name, nullptr, nullptr, &size) == kErrorFileNotFound) {
        saved.state_ = State::Absent;
    }
    return saved;
}

std::uint32_t SavedRegValue::Restore(const RegKey& key, const char* name) const {
    if (!key) return kErrorInvalidHandle;
    switch (state_) {
        case State::Present:
            return key.registry_->SetValue(key.handle_, name, type_, bytes_.data(),
                                           static_cast<std::uint32_t>(bytes_.size()));
        case State::Absent: {
            const std::uint32_t status = key.DeleteValue(name);
            return status == kErrorFileNotFound ? kErrorSuccess : status;
        }
        case State::Unknown:
            break;
    }
    return kErrorSuccess;
}

std::uint32_t RegKey::WriteDword(const char* name, std::uint32_t value) const {
    if (handle_ == 0) return kErrorInvalidHandle;
    return registry_->SetValue(handle_, name, kRegDword, &value, sizeof(value));
}

std::uint32_t RegKey::WriteString(const char* name, const std::string& value) const {
    if (handle_ == 0) return kErrorInvalidHandle;
    // The terminator counts towards the stored size, so "ab" is written as 3 bytes.
    return registry_->SetValue(handle_, name, kRegSz, value.c_str(), static_cast<std::uint32_t>(value.size() + 1));
}

std::uint32_t RegKey::WriteBinary(const char* name, const void* data, std::uint32_t size) const {
    if (handle_ == 0) return kErrorInvalidHandle;
    return registry_->SetValue(handle_, name, kRegBinary, data, size);
}

std::uint32_t RegKey::DeleteValue(const char* name) const {
    if (handle_ == 0) return kErrorInvalidHandle;
    return registry_->DeleteValue(handle_, name);
}

std::uint32_t ReadDwordOr(Registry& registry, RegKeyHandle root, const char* subKey, const char* name,
                          std::uint32_t fallback) {
    const RegKey key = RegKey::Open(registry, root, subKey, kKeyRead);
    // A failed open needs no test of its own, as the empty key reads as nullopt; a value of
    // another type also gives the fallback.
    return key.ReadDword(name).value_or(fallback);
}

}  // namespace kelp::platform
