/*
 * Throws the exception for a failed assertion; a null or empty message gets the stock text.
 */
#include "util/Assert.h"

#include "util/StrUtils.h"

void RaiseAssertion(const char* message, const char* file, int line)
{
    const char* text = (message && *message) ? message : "Assertion failure";
    throw EAssertionFailed(FormatText("%s (%s, line %d)", text, file, line));
}
