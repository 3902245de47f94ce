/*
 * Turns a failure cause into catalogue text; a cause without a key gives an empty string.
 */
#include "conversion/FailureReason.h"

#include "i18n/OvxMessages.h"

std::string FailureReasonText(TFailureCause cause)
{
    const TFailureCauseText& text = FailureCauseText(cause);
    return text.Key.empty() ? std::string() : TOvxRSStore::Instance().Get(text.Key);
}
