#pragma once

#include <stdexcept>
#include <string>

// A broken precondition: a programming error, never a user error. The text
// is "Assertion failure" (or the given message) with the source file and
// line, as "<text> (<file>, line <n>)".
class EAssertionFailed : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] void RaiseAssertion(const char* message, const char* file, int line);

#define CONVOY_ASSERT(cond) \
    do { if (!(cond)) RaiseAssertion(nullptr, __FILE__, __LINE__); } while (false)
#define CONVOY_ASSERT_MSG(cond, message) \
    do { if (!(cond)) RaiseAssertion((message), __FILE__, __LINE__); } while (false)
