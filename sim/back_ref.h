// A part of the simulated machine's reference to the machine (or model) it
// belongs to. Assigning a part the state of another machine's part (a
// snapshot being restored) keeps the reference: the part stays in its own
// machine.
#pragma once

namespace kelp::sim {

template <typename T>
class BackRef {
public:
    explicit BackRef(T& target) noexcept : target_(&target) {}
    BackRef(const BackRef&) = delete;
    BackRef& operator=(const BackRef&) noexcept { return *this; }

    T* operator->() const noexcept { return target_; }
    T& operator*() const noexcept { return *target_; }

private:
    T* target_;
};

}  // namespace kelp::sim
