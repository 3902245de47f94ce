#pragma once

#include <memory>
#include <mutex>

// A service the host installs once and any thread may use: the installed
// object, or nullptr, taken under a lock so that installing and using can
// meet on different threads.
template <class T>
class TInstalled {
public:
    void Set(std::shared_ptr<T> value)
    {
        std::lock_guard lock(FLock);
        FValue = std::move(value);
    }
    std::shared_ptr<T> Get() const
    {
        std::lock_guard lock(FLock);
        return FValue;
    }

private:
    mutable std::mutex FLock;
    std::shared_ptr<T> FValue;
};
