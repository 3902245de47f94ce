/*
 * Drives the options dialog through its controls' object names and compares what it shows with
 * what ends up in the options file. The modal tests pass their actions to RunOptions, which
 * returns once a click on OK or Cancel has closed the dialog; Stored then reads the file. Tests of
 * what is shown build a TOptionsForm directly and leave it unopened. A TGuiTestEnvironment is
 * created before the options are first touched, and again for each table row.
 */
#include "app/Options.h"
#include "conversion/ConversionSchedule.h"
#include "gui/options/OptionsForm.h"
#include "util/IniFile.h"

#include "GuiChecks.h"
#include "GuiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Opens the dialog, lets `act` work on it and answers Execute's result.
bool RunOptions(const std::function<void(TOptionsForm&)>& act)
{
    // Registered before Execute, which does not return until the dialog closes. `act` therefore
    // has to end with a click that closes it.
    WhenModalShown([&](QWidget* modal) { act(*qobject_cast<TOptionsForm*>(modal)); });
    return TOptionsForm::Execute(nullptr);
}

void Click(QWidget& form, const char* button)
{
    form.findChild<QPushButton*>(button)->click();
}

// Reads the file itself and not TOptions, so a value held only in memory does not count. "(none)"
// tells a missing key from a stored "0".
std::string Stored(const char* key)
{
    return TIniFile(TOptions::Instance().FileName()).ReadString("General", key, "(none)");
}

}  // namespace

TEST(OptionsForm, ShowsTheSettingsAndOKWritesThemBackUnchanged)
{
    TGuiTestEnvironment environment;
    // Both values differ from the defaults seen further down (1 and 0), so showing them proves
    // that they were read.
    TOptions::Instance().SetCheckForUpdatesAtStartup(false);
    TOptions::Instance().SetDestFileExistAction(1);
    QString shownAction;
    // Starts as true so that the check for false below fails if the lambda did not run.
    bool shownCheck = true;
    QSize size;
    EXPECT_TRUE(RunOptions([&](TOptionsForm& form) {
        shownCheck = form.findChild<QCheckBox*>("cbCheckForUpdatesAtStartup")->isChecked();
        shownAction = form.findChild<QComboBox*>("cbDestFileExistAction")->currentText();
        size = form.size();
        EXPECT_EQ(form.windowTitle(), "Options");
        // As shipped there is no update address: nothing to check at startup.
        const auto* check = form.findChild<QCheckBox*>("cbCheckForUpdatesAtStartup");
        EXPECT_FALSE(check->isEnabled());
        EXPECT_EQ(check->toolTip(), "No update address is set for this build.");
        EXPECT_TRUE(ControlsWithoutAccessibleName(&form).empty());
        Click(form, "btnOK");
    }));
    EXPECT_FALSE(shownCheck);
    EXPECT_EQ(shownAction, "Overwrite");
    EXPECT_EQ(size, QSize(380, 322));
    // The check box was disabled, yet OK keeps its stored 0 and does not replace it with the
    // default.
    EXPECT_EQ(Stored("CheckForUpdatesAtStartup"), "0");
    EXPECT_EQ(Stored("DestFileExistAction"), "1");

    // A first start: OK stores the defaults the dialog showed.
    TOptions::ResetInstance();
    std::remove(TOptions::Instance().FileName().c_str());
    EXPECT_TRUE(RunOptions([](TOptionsForm& form) { Click(form, "btnOK"); }));
    EXPECT_EQ(Stored("CheckForUpdatesAtStartup"), "1");
    EXPECT_EQ(Stored("DestFileExistAction"), "0");
    EXPECT_EQ(Stored("SimultaneousConversions"), "0");
}

TEST(OptionsForm, SimultaneousConversionsAreAutomaticOrOneToTheCores)
{
    const int cores = AvailableCores();
    // A negative number counts as automatic and one above the cores is cut to them: with 8 cores,
    // 13 shows as "8".
    const std::vector<std::pair<int, QString>> cases = {
        {0, "Automatic"}, {1, "1"}, {-3, "Automatic"}, {cores + 5, QString::number(cores)}};
    for (const auto& [stored, shown] : cases) {
        TGuiTestEnvironment environment;
        TOptions::Instance().SetSimultaneousConversions(stored);
        TOptionsForm form(nullptr);
        const auto* combo = form.findChild<QComboBox*>("cbSimultaneousConversions");
        // "Automatic" at index 0, then one item for each core, so an index is also the number
        // stored.
        EXPECT_EQ(combo->count(), cores + 1);
        EXPECT_EQ(combo->currentText(), shown) << stored;
        EXPECT_GE(form.height(), form.sizeHint().height());
    }
    TGuiTestEnvironment environment;
    EXPECT_TRUE(RunOptions([](TOptionsForm& form) {
        form.findChild<QComboBox*>("cbSimultaneousConversions")->setCurrentIndex(1);
        Click(form, "btnOK");
    }));
    EXPECT_EQ(Stored("SimultaneousConversions"), "1");
    EXPECT_EQ(TOptions::Instance().SimultaneousConversions(), 1);
}

TEST(OptionsForm, CancelStoresNothing)
{
    TGuiTestEnvironment environment;
    EXPECT_FALSE(RunOptions([](TOptionsForm& form) {
        form.findChild<QCheckBox*>("cbCheckForUpdatesAtStartup")->setChecked(false);
        form.findChild<QComboBox*>("cbDestFileExistAction")->setCurrentIndex(1);
        Click(form, "btnCancel");
    }));
    // The keys are missing altogether: Cancel writes neither the changed values nor the defaults.
    EXPECT_EQ(Stored("CheckForUpdatesAtStartup"), "(none)");
    EXPECT_EQ(Stored("DestFileExistAction"), "(none)");
}

TEST(OptionsForm, StoredValuesShowAsARunReadsThem)
{
    // A run renames when the low 8 bits are 0 and overwrites otherwise.
    const std::vector<std::pair<int, QString>> cases = {
        {0, "Rename"}, {1, "Overwrite"}, {256, "Rename"}, {257, "Overwrite"}, {5, "Overwrite"}};
    // 256 is 0x100, whose low byte is 0, so it renames; 257 has 1 there and 5 is not 0, so both
    // overwrite.
    for (const auto& [stored, shown] : cases) {
        TGuiTestEnvironment environment;
        TOptions::Instance().SetDestFileExistAction(stored);
        TOptionsForm form(nullptr);
        EXPECT_EQ(form.findChild<QComboBox*>("cbDestFileExistAction")->currentText(), shown) << stored;
    }
    EXPECT_EQ(TOptionsForm::DestFileExistActionOfItem(0), 0);
    EXPECT_EQ(TOptionsForm::DestFileExistActionOfItem(1), 1);
    // With no item selected the answer is 127, which is not 0 in its low 8 bits and so falls on
    // the overwriting side of the rule above.
    EXPECT_EQ(TOptionsForm::DestFileExistActionOfItem(-1), 127);
}

TEST(OptionsForm, IsTranslated)
{
    TGuiTestEnvironment environment;
    environment.UseLanguage("German.lng");
    TOptionsForm form(nullptr);
    // The languages show under their own names.
    EXPECT_EQ(UntranslatedCaptions(&form, ShippedLanguageFile("German.lng"), {"cbLanguage"}),
              std::vector<std::string>{});
    EXPECT_EQ(form.windowTitle(), "Optionen");
    // The literal is split after the two UTF-8 bytes of the capital U umlaut. In one piece, the
    // hex escape would also take in the "be" that follows, as both are hex digits.
    EXPECT_EQ(form.findChild<QComboBox*>("cbDestFileExistAction")->itemText(1), "\xC3\x9C" "berschreiben");
    EXPECT_EQ(form.findChild<QWidget*>("cbDestFileExistAction")->accessibleName(),
              "Wenn die Ausgabedatei existiert:");
    EXPECT_EQ(form.findChild<QComboBox*>("cbSimultaneousConversions")->itemText(0), "Automatisch");
    // Longer German captions must not need more height than the form gives itself.
    EXPECT_GE(form.height(), form.sizeHint().height());
}
