#pragma once
// A value behind a mutex that remembers a holder that left by an exception: the value may be
// half-changed then, so every later locker is refused instead of reading it.
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace mq {

template <class T>
class Guarded {
public:
    class Access {
    public:
        Access(Access&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;
        Access& operator=(Access&&) = delete;
        ~Access() {
            if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
        }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Access(Guarded& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}

        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Waits for the lock; nothing when an earlier holder left it poisoned.
    std::optional<Access> lock() {
        Access access(*this);
        if (poisoned_) return std::nullopt;
        return std::optional<Access>(std::move(access));
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;  // guarded by mutex_
    T value_;
};

}  // namespace mq
