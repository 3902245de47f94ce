#pragma once

#include "../../conversion/ConversionTestSupport.h"
#include "FakeUserDialogs.h"
#include "GuiTestSupport.h"
#include "conversion/ConversionSettings.h"
#include "gui/conversion/ConvertingForm.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The conversion window over a stand-in main window, with a home and a
// program folder of the test's own, answered message boxes, and recorders in
// place of the file manager and the power switch. The test thread is the
// program's main thread, whose event loop serves the workers' hand-overs.
class ConvertingFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSyncCall::RegisterMainThread([] {
            QMetaObject::invokeMethod(qApp, [] { TSyncCall::ServeSyncCalls(); }, Qt::QueuedConnection);
        });
        TShellUtils::SetOpener(std::make_shared<TRecordingOpener>(desktop));
        TOSUtils::SetSystemPower(std::make_shared<TRecordingPower>(desktop));
        owner.setObjectName(QStringLiteral("MainForm"));
        owner.resize(768, 540);
        owner.show();
    }
    void TearDown() override
    {
        TShellUtils::SetOpener(nullptr);
        TOSUtils::SetSystemPower(nullptr);
        TSyncCall::UnregisterMainThread();
    }

    static std::unique_ptr<TProfile> ShippedProfile(const std::string& file = "MP3.xml")
    {
        auto profile = std::make_unique<TProfile>();
        profile->LoadFromFile(std::string(CONVOY_SOURCE_DIR) + "/data/Profiles/" + file);
        return profile;
    }
    // A file copied into the input folder under another name.
    std::string SourceFrom(const std::string& file, const std::string& name) const
    {
        const std::string target = in.Path() + name;
        std::filesystem::copy_file(file, target, std::filesystem::copy_options::overwrite_existing);
        return target;
    }
    std::string Source(const std::string& fixture, const std::string& name) const
    {
        return SourceFrom(MediaFixtures::Path(fixture), name);
    }

    // The user's settings, writing into the test's output folder.
    TConversionSettings Settings() const
    {
        TConversionSettings settings = TConversionSettings::FromOptions();
        settings.OutputPath = [folder = out.Path()] { return folder; };
        return settings;
    }

    // The window over the stand-in encoder, once its run is built.
    std::unique_ptr<TConvertingForm> MakeForm()
    {
        auto encoder = std::make_unique<TFakeEncoder>();
        fake = encoder.get();
        return Built(std::make_unique<TConvertingForm>(list, &owner, std::move(encoder), Settings()));
    }
    // The run's worker has opened every source: the list is complete.
    static std::unique_ptr<TConvertingForm> Built(std::unique_ptr<TConvertingForm> form)
    {
        WaitBuilt(*form);
        return form;
    }
    static void WaitBuilt(const TConvertingForm& form)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!form.Building(), 60000);
        EXPECT_FALSE(form.Building());
    }

    // What the user sees.
    static QTreeView* List(const QWidget& form) { return form.findChild<QTreeView*>(QStringLiteral("lvFiles")); }
    static QProgressBar* Bar(const QWidget& form)
    {
        return form.findChild<QProgressBar*>(QStringLiteral("pbProgress"));
    }
    static QPushButton* Button(const QWidget& form, const char* name)
    {
        return form.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    static QCheckBox* CheckBox(const QWidget& form, const char* name)
    {
        return form.findChild<QCheckBox*>(QString::fromLatin1(name));
    }
    static int RowCount(const QWidget& form) { return List(form)->model()->rowCount(); }
    static QString Cell(const QWidget& form, int row, int column)
    {
        const QAbstractItemModel* model = List(form)->model();
        return model->data(model->index(row, column)).toString();
    }
    static QStringList Row(const QWidget& form, int row)
    {
        QStringList texts;
        for (int column = 0; column < List(form)->model()->columnCount(); ++column)
            texts << Cell(form, row, column);
        return texts;
    }
    static QString State(const QWidget& form, int row) { return Cell(form, row, 3); }
    static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    TGuiTestEnvironment environment;
    TScopedFakeDialogs dialogs;
    TDesktopLog desktop;
    TempFolder in;
    TempFolder out;
    TToBeConvertedFileList list;
    QWidget owner;
    TFakeEncoder* fake = nullptr;  // owned by the window's run
};
