// The object lock: a re-entrant critical section owned by one driver object.
#pragma once

#if defined(_WIN32)
#include "kelpdev/com_types.h"
#else
#include <mutex>
#endif

namespace kelp::platform {

class ObjectLock {
public:
    ObjectLock() = default;
    ObjectLock(const ObjectLock&) = delete;
    ObjectLock& operator=(const ObjectLock&) = delete;
    ~ObjectLock();

    // InitializeCriticalSectionAndSpinCount with spin count 0. On failure the
    // thread's last error tells why.
    bool Initialize() noexcept;
    void Enter() noexcept;
    void Leave() noexcept;

private:
    bool initialized_ = false;
#if defined(_WIN32)
    CRITICAL_SECTION section_{};
#else
    std::recursive_mutex mutex_;
#endif
};

// Holds the lock for a scope, or does nothing when constructed with null.
class LockScope {
public:
    explicit LockScope(ObjectLock* lock) noexcept : lock_(lock) {
        if (lock_ != nullptr) lock_->Enter();
    }
    ~LockScope() {
        if (lock_ != nullptr) lock_->Leave();
    }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    ObjectLock* lock_;
};

}  // namespace kelp::platform
