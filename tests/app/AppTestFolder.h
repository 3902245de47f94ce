#pragma once

#include "app/Local.h"
#include "app/Options.h"
#include "i18n/lxMultiLang.h"
#include "util/lxUtils.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

// A program folder and a home of the test's own, with the shared settings,
// local settings and translation manager made afresh for them.
class AppTestFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        TlxUtils::OverrideProgramFileName(program.Path() + "convoy");
        ResetInstances();
    }
    void TearDown() override
    {
        ResetInstances();
        TlxUtils::OverrideProgramFileName({});
    }
    static void ResetInstances()
    {
        TOptions::ResetInstance();
        TLocal::ResetInstance();
        TlxMultiLang::ResetInstance();
    }
    std::string DataFolder() const { return home.Path() + "config/Convoy/"; }

    TempFolder program;
    TempFolder home;
    ScopedEnv homeEnv{"HOME", home.Path()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", home.Path() + "config"};
};
