#pragma once

#include "engine/FailureCause.h"

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

// The encoding component's terminate event: (index, finished, exception,
// message, cause). A handler may leave out the cause and take the first four
// only; the event may be raised without it (then None).
class TTerminateEvent {
public:
    using THandler = std::function<void(int AIndex, bool AFinished, bool AException, const std::string& AMessage,
                                        TFailureCause ACause)>;

    TTerminateEvent() = default;
    TTerminateEvent(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): as std::function takes it
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TTerminateEvent> &&
                                                !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
    TTerminateEvent(F handler) : FHandler(Wrap(std::move(handler)))  // NOLINT(google-explicit-constructor)
    {
    }

    void operator()(int index, bool finished, bool exception, const std::string& message,
                    TFailureCause cause = TFailureCause::None) const
    {
        FHandler(index, finished, exception, message, cause);
    }
    explicit operator bool() const { return static_cast<bool>(FHandler); }

private:
    template <class F>
    static THandler Wrap(F handler)
    {
        // An empty function or a null pointer stays an empty event.
        if constexpr (std::is_constructible_v<bool, F&>)
            if (!static_cast<bool>(handler))
                return {};
        if constexpr (std::is_invocable_v<F&, int, bool, bool, const std::string&, TFailureCause>) {
            return THandler(std::move(handler));
        } else {
            static_assert(std::is_invocable_v<F&, int, bool, bool, const std::string&>,
                          "a terminate handler takes (index, finished, exception, message[, cause])");
            return [inner = std::move(handler)](int index, bool finished, bool exception, const std::string& message,
                                                TFailureCause) mutable { inner(index, finished, exception, message); };
        }
    }

    THandler FHandler;
};
