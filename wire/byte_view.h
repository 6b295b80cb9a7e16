// Escape payloads and data blocks as the tables write them: a little-endian
// view over bytes, read and written by offset (`payload.u32(8) = uid;`,
// `block.u16(52) = payload.u16(41);`), whatever the alignment.
//
// A driver answer is outside input, and offsets are constants of the
// handlers: a field that does not lie wholly inside the bytes reads as 0 and
// takes no write, so a short or hostile buffer can never be overrun through
// a view.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kelp::driver {

template <typename T>
class LeField {
public:
    static_assert(std::is_unsigned_v<T>);
    LeField(std::uint8_t* bytes, std::size_t size, std::size_t offset) noexcept
        : at_(offset <= size && size - offset >= sizeof(T) ? bytes + offset : nullptr) {}

    operator T() const noexcept {  // NOLINT(google-explicit-constructor): reads like the field
        if (at_ == nullptr) return 0;
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(at_[i]) << (8 * i));
        return value;
    }
    LeField& operator=(T value) noexcept {
        if (at_ != nullptr) {
            for (std::size_t i = 0; i < sizeof(T); ++i) at_[i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        return *this;
    }
    LeField& operator=(const LeField& other) noexcept { return *this = static_cast<T>(other); }
    LeField& operator|=(T value) noexcept { return *this = static_cast<T>(static_cast<T>(*this) | value); }
    LeField& operator&=(T value) noexcept { return *this = static_cast<T>(static_cast<T>(*this) & value); }

private:
    std::uint8_t* at_;
};

class ByteView {
public:
    ByteView() = default;
    ByteView(void* bytes, std::size_t size) noexcept : bytes_(static_cast<std::uint8_t*>(bytes)), size_(size) {}

    LeField<std::uint8_t> u8(std::size_t offset) const noexcept { return {bytes_, size_, offset}; }
    LeField<std::uint16_t> u16(std::size_t offset) const noexcept { return {bytes_, size_, offset}; }
    LeField<std::uint32_t> u32(std::size_t offset) const noexcept { return {bytes_, size_, offset}; }
    LeField<std::uint64_t> u64(std::size_t offset) const noexcept { return {bytes_, size_, offset}; }

    // The `count` bytes at `offset`, or an empty view when they do not fit.
    ByteView sub(std::size_t offset, std::size_t count) const noexcept {
        if (offset > size_ || size_ - offset < count) return {};
        return {bytes_ + offset, count};
    }
    // Copies `count` bytes from `source` at `offset`; nothing when they do not fit.
    bool copyFrom(std::size_t offset, const void* source, std::size_t count) const noexcept {
        if (offset > size_ || size_ - offset < count) return false;
        if (count != 0) std::memcpy(bytes_ + offset, source, count);
        return true;
    }
    bool copyTo(std::size_t offset, void* target, std::size_t count) const noexcept {
        if (offset > size_ || size_ - offset < count) return false;
        if (count != 0) std::memcpy(target, bytes_ + offset, count);
        return true;
    }
    void zero() const noexcept {
        if (size_ != 0) std::memset(bytes_, 0, size_);
    }

    std::uint8_t* data() const noexcept { return bytes_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

private:
    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
};

// An escape payload of a fixed size: zero-filled, its escape code in the
// first u32. Lives on the caller's stack; send it with SendEscape
// (driver/escape.h).
template <std::size_t N>
class EscapePayload {
public:
    static_assert(N >= 4, "a payload holds at least its escape code");
    explicit EscapePayload(std::uint32_t code) noexcept { view().u32(0) = code; }

    ByteView view() noexcept { return {bytes_.data(), N}; }
    LeField<std::uint8_t> u8(std::size_t offset) noexcept { return view().u8(offset); }
    LeField<std::uint16_t> u16(std::size_t offset) noexcept { return view().u16(offset); }
    LeField<std::uint32_t> u32(std::size_t offset) noexcept { return view().u32(offset); }

    std::uint32_t code() const noexcept {
        return static_cast<std::uint32_t>(bytes_[0]) | static_cast<std::uint32_t>(bytes_[1]) << 8 |
               static_cast<std::uint32_t>(bytes_[2]) << 16 | static_cast<std::uint32_t>(bytes_[3]) << 24;
    }
    std::uint8_t* data() noexcept { return bytes_.data(); }
    static constexpr std::size_t size() noexcept { return N; }

private:
    std::array<std::uint8_t, N> bytes_{};
};

}  // namespace kelp::driver
