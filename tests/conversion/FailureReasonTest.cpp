// The words for the causes of failures come from the program's catalogue.

#include "conversion/FailureReason.h"
#include "i18n/OvxMessages.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(FailureReason, EveryCauseHasItsTextInTheCatalogue)
{
    const TMessageTable& messages = TOvxRSStore::Messages();
    for (const TFailureCause* cause = FailureCausesBegin(); cause != FailureCausesEnd(); ++cause) {
        const TFailureCauseText& text = FailureCauseText(*cause);
        if (*cause == TFailureCause::None) {
            EXPECT_EQ(FailureReasonText(*cause), "");
            continue;
        }
        SCOPED_TRACE(std::string(text.Key));
        const auto entry = std::find_if(messages.begin(), messages.end(),
                                        [&](const TMessageEntry& message) { return message.Key == text.Key; });
        ASSERT_NE(entry, messages.end());
        // The engine's English text and the catalogue's built-in one are the same.
        EXPECT_EQ(entry->English, text.English);
        EXPECT_EQ(FailureReasonText(*cause), text.English);
    }
}
