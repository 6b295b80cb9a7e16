// A value shared by the driver objects of a process, reachable only through
// the lock that guards it: Lock() hands out an access that holds the lock for
// as long as it lives. Nothing else reaches the value, so a new piece of
// shared state cannot be read or written on a path that forgot the lock.
#pragma once

#include <mutex>
#include <utility>

namespace kelp::driver {

template <typename T, typename Mutex = std::mutex>
class Guarded {
public:
    class Access {
    public:
        explicit Access(Guarded& owner) : lock_(owner.mutex_), value_(&owner.value_) {}
        T& operator*() const noexcept { return *value_; }
        T* operator->() const noexcept { return value_; }

    private:
        std::unique_lock<Mutex> lock_;
        T* value_;
    };

    Guarded() = default;
    template <typename... Args>
    explicit Guarded(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    [[nodiscard]] Access Lock() { return Access(*this); }

    // A copy taken under the lock.
    T Get() { return *Lock(); }
    void Set(T value) { *Lock() = std::move(value); }

private:
    Mutex mutex_;
    T value_{};
};

}  // namespace kelp::driver
