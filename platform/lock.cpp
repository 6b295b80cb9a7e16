/*
 * Implements the re-entrant object lock over a Windows critical section or, elsewhere, a
 * std::recursive_mutex; on Windows Initialize must succeed before Enter, and each Enter needs its
 * Leave on the same thread.
 */
#include "platform/lock.h"

namespace kelp::platform {

#if defined(_WIN32)

ObjectLock::~ObjectLock() {
    // A section that was never initialized must not be deleted.
    if (initialized_) DeleteCriticalSection(&section_);
}

bool ObjectLock::Initialize() noexcept {
    initialized_ = InitializeCriticalSectionAndSpinCount(&section_, 0) != 0;
    return initialized_;
}

void ObjectLock::Enter() noexcept { EnterCriticalSection(&section_); }
void ObjectLock::Leave() noexcept { LeaveCriticalSection(&section_); }

#else

ObjectLock::~ObjectLock() = default;

bool ObjectLock::Initialize() noexcept {
    initialized_ = true;
    return true;
}

void ObjectLock::Enter() noexcept { mutex_.lock(); }
void ObjectLock::Leave() noexcept { mutex_.unlock(); }

#endif

}  // namespace kelp::platform
