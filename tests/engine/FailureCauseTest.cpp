// What the system's errors while writing an output mean to a person.

#include "engine/FailureCause.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

// EACCES, EPERM and EROFS share one cause. EIO has no cause of its own and must fall back to
// Other.
TEST(FailureCause, SystemErrorsOfAnOutput)
{
    const struct {
        int Error;
        TFailureCause Cause;
    } cases[] = {
        {ENOSPC, TFailureCause::DiskFull},       {EACCES, TFailureCause::NoPermission},
        {EPERM, TFailureCause::NoPermission},    {EROFS, TFailureCause::NoPermission},
        {ENOENT, TFailureCause::FolderMissing},  {ENAMETOOLONG, TFailureCause::NameTooLong},
        {EEXIST, TFailureCause::OutputExists},   {EIO, TFailureCause::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Error);
        EXPECT_EQ(OutputErrorCause(c.Error), c.Cause);
        // The libraries hand the same errors on negated.
        EXPECT_EQ(OutputLibraryErrorCause(-c.Error), c.Cause);
    }
    // Zero is no failure, yet the library variant must still answer Other and not None.
    EXPECT_EQ(OutputLibraryErrorCause(0), TFailureCause::Other);
}

TEST(FailureCause, EachCauseHasItsOwnKeyTextAndName)
{
    std::set<std::string> keys, names;
    for (const TFailureCause* cause = FailureCausesBegin(); cause != FailureCausesEnd(); ++cause) {
        const TFailureCauseText& text = FailureCauseText(*cause);
        if (*cause == TFailureCause::None) {
            EXPECT_TRUE(text.Key.empty() && text.English.empty() && text.Name.empty());
            continue;
        }
        EXPECT_FALSE(text.English.empty());
        // insert().second is false for a text already in the set, so two causes sharing a key fail
        // here, and the shared key is printed.
        EXPECT_TRUE(keys.insert(std::string(text.Key)).second) << text.Key;
        EXPECT_TRUE(names.insert(std::string(text.Name)).second) << text.Name;
    }
    // None is skipped above, so this counts the real causes. Adding one to the enumeration means
    // raising this number.
    EXPECT_EQ(names.size(), 11u);
}
