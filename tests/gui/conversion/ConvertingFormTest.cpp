/*
 * Drives the conversion window with a fake encoder in place of a real one. A test queues files in
 * `list`, builds the window with `MakeForm` and shows it, which is what starts the tasks; the test
 * for missing libraries goes through `Execute` instead. From then on the test plays the encoder
 * itself, sending progress and end events from another thread and reading the outcome from widgets
 * found by object name. Effects beyond the window are read from recorders: the encoder's calls,
 * the dialogs' messages and the requests to the desktop. An answer has to be pushed to
 * `dialogs->MessageAnswers` before the action that raises the question.
 */
#include "ConvertingFormTestSupport.h"

#include "media/FFmpegLoader.h"

#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QThread>
#include <QTimer>

#include <algorithm>

// The conversion window over the stand-in encoder: what the rows and the bar
// show, the buttons through a run, the cancel question, minimizing and the
// end of the desktop session.
TEST_F(ConvertingFormTest, TheWindowShowsEveryQueuedFileAndStartsOnceWhenShown)
{
    // The owner needs a real icon: two null icons both have the cache key 0, so without this
    // picture the comparison below would hold even if the window took over nothing.
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    owner.setWindowIcon(QIcon(picture));
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile());
    list.Add(Source("text.txt", "notes.txt"), ShippedProfile());  // not media: a row without a task
    list.Add(Source("av.mp4", "b.mp4"), ShippedProfile("AVI-DivX.xml"));
    auto form = MakeForm();

    EXPECT_EQ(form->windowTitle(), "Converting");
    EXPECT_EQ(form->windowIcon().cacheKey(), owner.windowIcon().cacheKey());
    EXPECT_EQ(form->parentWidget(), &owner);
    EXPECT_GE(form->width(), 591);
    EXPECT_GE(form->height(), 323);
    ASSERT_EQ(RowCount(*form), 3);
    // The duration drops the fraction of a second: the 1500 ms of tone.wav show as 00:00:01.
    EXPECT_EQ(Row(*form, 0), (QStringList{"a.wav", "00:00:01", "MP3", "Wait"}));
    // A file that cannot be read keeps its row, so rows and queued files stay in step, but its
    // duration is blank and its state is already Error before the run starts.
    EXPECT_EQ(Row(*form, 1), (QStringList{"notes.txt", "", "MP3", "Error"}));
    EXPECT_EQ(Row(*form, 2), (QStringList{"b.mp4", "00:00:02", "DivX", "Wait"}));
    const QHeaderView* header = List(*form)->header();
    const QStringList captions{"Name", "Duration", "Target", "State"};
    // Indexed by column like `captions`, so both must keep the order of the model's columns. The
    // widths add up to 530, which is less than the least window width of 591 checked above.
    const int widths[] = {250, 80, 80, 120};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(List(*form)->model()->headerData(column, Qt::Horizontal).toString(), captions[column]);
        EXPECT_EQ(header->sectionSize(column), widths[column]) << column;
    }
    EXPECT_FALSE(header->sectionsClickable());
    // The bar counts in pixels of its own width.
    EXPECT_EQ(Bar(*form)->maximum(), Bar(*form)->width());
    EXPECT_EQ(Bar(*form)->value(), 0);
    EXPECT_EQ(Button(*form, "btnResumePause")->text(), "Pause");
    EXPECT_EQ(Button(*form, "btnCancel")->text(), "Cancel");
    EXPECT_EQ(CheckBox(*form, "cbOpenOutput")->text(), "Open the output folder after conversion");
    EXPECT_FALSE(CheckBox(*form, "cbOpenOutput")->isChecked());
    EXPECT_EQ(CheckBox(*form, "cbShutDown")->text(), "Shut down computer after conversion");
    // Every control can be found by its name and is named for screen readers.
    for (const char* name : {"lvFiles", "pbProgress", "btnResumePause", "btnCancel", "cbOpenOutput", "cbShutDown"}) {
        const QWidget* control = form->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_FALSE(control->accessibleName().isEmpty()) << name;
    }

    EXPECT_FALSE(fake->Started);  // not before the window is on screen
    form->show();
    QTRY_VERIFY(fake->Started);
    // Hiding and showing again must not start the run a second time. Handling the pending events
    // first gives a start that was merely queued the chance to show up in the count.
    form->hide();
    form->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(std::count(fake->Calls.begin(), fake->Calls.end(), "StartTasks 1"), 1);
}

// Sends one report after another without resetting anything between them, so each expected bar
// position builds on the shares left by the earlier cases. The order of the cases therefore
// matters.
TEST_F(ConvertingFormTest, StatesAndTheBarFollowTheEventsOfTheTasks)
{
    // A file without a task heads the list: the tasks' events go to the
    // lines below it, and its length counts nowhere.
    list.Add(Source("text.txt", "notes.txt"), ShippedProfile());
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile());     // 1500 ms
    // Contributes 0 to the total, which makes it 1500 + 0 + 1000 = 2500 ms, the divisor used in
    // `at`.
    list.Add(Source("raw.h264", "b.h264"), ShippedProfile("MP4.xml"));  // length unknown; no sound
    list.Add(Source("tone.flac", "c.flac"), ShippedProfile());   // 1000 ms
    auto form = MakeForm();
    ASSERT_EQ(RowCount(*form), 4);
    // A readable file of unknown length shows zeros, unlike an unreadable one, whose duration cell
    // stays empty.
    EXPECT_EQ(Cell(*form, 2, 1), "00:00:00");
    form->show();
    QTRY_VERIFY(fake->Started);
    // Every change reaches the list on this thread.
    bool allOnGuiThread = true;
    QObject::connect(List(*form)->model(), &QAbstractItemModel::dataChanged, form.get(),
                     [&] { allOnGuiThread &= QThread::currentThread() == qApp->thread(); });
    const int max = Bar(*form)->maximum();
    // Turns milliseconds done into the bar's own units, rounding down and stopping at the maximum.
    // 750 gives 30% of the bar, while 2899 is more than the total of 2500 and gives exactly `max`.
    // The product is formed in 64 bits so that it cannot overflow an int.
    const auto at = [max](int64_t done) { return static_cast<int>(std::min<int64_t>(done * max / 2500, max)); };

    // `Index` counts tasks, not rows: the unreadable file in row 0 has no task, so task 0 belongs
    // to row 1. `Position` is the place of the whole bar after the report, not the share of this
    // one file.
    struct TCase {
        const char* Title;
        int Index, Current, Total;
        const char* State;
        int Position;
    };
    // A new report replaces the earlier share of its file. After "half way" has counted 750, a
    // total of 0 or -1 takes that share back to 0. Then 1499 stays from task 0, task 1 adds 500 to
    // make 1999, and task 2 adds 900 to make 2899. Percentages round down, so 1499 of 1500 is 99%.
    const TCase cases[] = {
        {"no output time yet", 0, 1316134912, 1500, "0%", 0},
        {"half way", 0, 750, 1500, "50%", at(750)},
        {"no total", 0, 600, 0, "n/a", 0},
        {"negative total", 0, 600, -1, "n/a", 0},
        {"nearly done", 0, 1499, 1500, "99%", at(1499)},
        // The file of unknown length adds to what is done, not to the total.
        {"unknown length", 1, 500, 1000, "50%", at(1999)},
        {"engine's own total", 2, 900, 1800, "50%", at(2899)},
    };
    for (const TCase& c : cases) {
        // Row and bar are read straight after this call, without waiting, so the window must have
        // taken in the report by the time the call returns.
        OnOtherThread([&] { fake->Progress(c.Index, c.Current, c.Total); });
        EXPECT_EQ(State(*form, c.Index + 1), c.State) << c.Title;
        EXPECT_EQ(Bar(*form)->value(), c.Position) << c.Title;
    }
    OnOtherThread([&] { fake->Terminate(1, true, ""); });  // counts its probe length: 0
    EXPECT_EQ(State(*form, 2), "Finish");
    // Task 1 drops from the 500 it reported to its probed length of 0, leaving 1499 + 0 + 900 =
    // 2399. The bar can thus move backwards when a file ends.
    EXPECT_EQ(Bar(*form)->value(), at(2399));
    OnOtherThread([&] { fake->Terminate(2, false, "Error while decoding stream #0.0 (audio)"); });
    EXPECT_EQ(State(*form, 3), "Error");
    // The encoder's error text is not shown in the state cell, which only says Error; it is
    // reached through that cell's tooltip.
    EXPECT_EQ(List(*form)->model()->data(List(*form)->model()->index(3, 3), Qt::ToolTipRole).toString(),
              "Error while decoding stream #0.0 (audio)");
    EXPECT_EQ(Bar(*form)->value(), at(2399));  // a failed file keeps its share
    OnOtherThread([&] { fake->Terminate(0, true, ""); });
    // A file that ends well counts with its full probed length, so task 0 goes from 1499 to 1500
    // and the sum from 2399 to 2400.
    EXPECT_EQ(Bar(*form)->value(), at(2400));
    // The bar is not forced to its end.
    OnOtherThread([&] { fake->EndOfRun(); });
    EXPECT_EQ(Bar(*form)->value(), at(2400));
    // 2400 of 2500 is 96%: the failed file stopped at 900 of its 1000 ms, and the end of the run
    // does not make up the difference.
    EXPECT_LT(Bar(*form)->value(), max);
    EXPECT_EQ(Button(*form, "btnCancel")->text(), "Exit");
    EXPECT_EQ(State(*form, 0), "Error");
    EXPECT_TRUE(allOnGuiThread);
}

TEST_F(ConvertingFormTest, TheBarShowsItsPercentageTheTimesAndPauseShowAndAFinishedFileLeadsToItsOutput)
{
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile());   // 1500 ms
    list.Add(Source("tone.flac", "b.flac"), ShippedProfile()); // 1000 ms
    auto form = MakeForm();
    const auto label = [&](const char* name) { return form->findChild<QLabel*>(QString::fromLatin1(name)); };
    form->show();
    QTRY_VERIFY(fake->Started);
    EXPECT_EQ(Bar(*form)->text(), "0%");
    // Only the start of the text is compared because the clock is running; this prefix accepts any
    // time from 0 to 9 seconds.
    EXPECT_TRUE(label("lblElapsed")->text().startsWith("Elapsed: 00:00:0"));
    EXPECT_EQ(label("lblTimeLeft")->text(), "Time left: \u2013");  // not known yet
    EXPECT_FALSE(label("lblPaused")->isVisible());

    OnOtherThread([&] { fake->Progress(0, 750, 1500); });
    // 750 ms done of 1500 + 1000 ms is 30% of the run, although the first file by itself is at
    // 50%.
    EXPECT_EQ(Bar(*form)->text(), "30%");
    QPushButton* pause = Button(*form, "btnResumePause");
    Click(pause);
    EXPECT_TRUE(label("lblPaused")->isVisible());
    EXPECT_EQ(label("lblPaused")->text(), "Paused");
    Click(pause);
    EXPECT_FALSE(label("lblPaused")->isVisible());

    // A finished file tells where its output is and shows it on a
    // double-click; others do nothing.
    OnOtherThread([&] { fake->Terminate(0, true, ""); });
    const QAbstractItemModel* model = List(*form)->model();
    const std::string output = out.Path() + "a.mp3";
    EXPECT_EQ(model->data(model->index(0, 2), Qt::ToolTipRole).toString().toStdString(), output);
    // Row 1 has not finished and is tried first, then row 0, which has. The single request
    // expected below shows that row 1 asked for nothing and that row 0 asked once, on the
    // double-click and not also on the click before it.
    for (int line : {1, 0}) {
        const QRect cell = List(*form)->visualRect(model->index(line, 0));
        QTest::mouseClick(List(*form)->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(List(*form)->viewport(), Qt::LeftButton, {}, cell.center());
    }
    EXPECT_EQ(desktop.Requests, (std::vector<std::string>{"show " + output}));
    auto* show = form->findChild<QAction*>(QStringLiteral("actShowInFolder"));
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->text(), "Show in folder");

    OnOtherThread([&] {
        fake->Terminate(1, true, "");
        fake->EndOfRun();
    });
    // Both files ended well, so their full lengths count, 1500 + 1000 of 2500, and the bar reaches
    // its end by the sum alone.
    EXPECT_EQ(Bar(*form)->text(), "100%");
    EXPECT_EQ(label("lblTimeLeft")->text(), "Time left: 00:00:00");
}

// The only file has no known length, so the total is 0 and no share can be worked out. The bar
// then goes to its maximum even for a report of 0 done, while the row still takes its 0% from the
// encoder's own total of 1000.
TEST_F(ConvertingFormTest, WithoutAnyKnownLengthTheBarStandsAtItsEndFromTheFirstReport)
{
    list.Add(Source("raw.h264", "b.h264"), ShippedProfile());
    auto form = MakeForm();
    form->show();
    QTRY_VERIFY(fake->Started);
    OnOtherThread([&] { fake->Progress(0, 0, 1000); });
    EXPECT_EQ(State(*form, 0), "0%");
    EXPECT_EQ(Bar(*form)->value(), Bar(*form)->maximum());
}

TEST_F(ConvertingFormTest, PauseResumeAndTheCancelQuestion)
{
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile());
    auto form = MakeForm();
    form->show();
    QTRY_VERIFY(fake->Started);
    // A handle of the test's own on the call log: what is recorded later appears in it too, and it
    // can still be read after `form.reset()` without going through `fake`.
    const auto calls = fake->Log;
    QPushButton* pause = Button(*form, "btnResumePause");
    QPushButton* cancel = Button(*form, "btnCancel");

    Click(pause);
    EXPECT_EQ(pause->text(), "Resume");
    EXPECT_EQ(pause->accessibleName(), "Resume");
    EXPECT_EQ(calls->back(), "PauseAll");

    // No while paused: the run stays paused.
    calls->clear();
    dialogs->MessageAnswers.push_back(QMessageBox::No);
    Click(cancel);
    ASSERT_EQ(dialogs->Messages.size(), 1u);
    // Used only until the next question is asked, since adding a message may move the elements of
    // the container and leave this reference dangling.
    const TFakeUserDialogs::TMessage& question = dialogs->Messages[0];
    EXPECT_EQ(question.Text, "Are you sure you want to cancel convert files?");
    EXPECT_EQ(question.Buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.DefaultButton, QMessageBox::Yes);
    EXPECT_EQ(question.Icon, QMessageBox::NoIcon);
    EXPECT_EQ(question.Owner, form.get());
    // The run was already paused, so the question neither pauses it again nor resumes it after the
    // No. Resuming here would undo the user's own pause.
    EXPECT_TRUE(calls->empty());
    EXPECT_EQ(pause->text(), "Resume");
    EXPECT_TRUE(form->isVisible());

    Click(pause);
    EXPECT_EQ(pause->text(), "Pause");
    EXPECT_EQ(*calls, (std::vector<std::string>{"ResumeAll"}));

    // No while running: paused while the question is open (the button still
    // offers Pause), running again afterwards.
    calls->clear();
    QString offeredMeanwhile;
    // Stays installed for the Escape question further down as well, so the `pause` button and
    // `offeredMeanwhile` must outlive that one too.
    dialogs->WhileMessageShown = [&](const TFakeUserDialogs::TMessage&) { offeredMeanwhile = pause->text(); };
    dialogs->MessageAnswers.push_back(QMessageBox::No);
    Click(cancel);
    EXPECT_EQ(offeredMeanwhile, "Pause");
    EXPECT_EQ(*calls, (std::vector<std::string>{"PauseAll", "ResumeAll"}));
    EXPECT_TRUE(form->isVisible());

    // Escape asks too; Yes closes the window with the tasks paused, and they
    // are stopped and discarded when it goes.
    calls->clear();
    dialogs->MessageAnswers.push_back(QMessageBox::Yes);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_EQ(dialogs->Messages.size(), 3u);
    EXPECT_FALSE(form->isVisible());
    // After a Yes there is no ResumeAll, and closing the window does not stop the tasks yet. That
    // happens only when the form is destroyed, where the wait for the stop comes before the tasks
    // are discarded.
    EXPECT_EQ(*calls, (std::vector<std::string>{"PauseAll"}));
    form.reset();
    EXPECT_EQ(*calls, (std::vector<std::string>{"PauseAll", "StopAll wait", "DiscardAllTasks"}));
}

// Lets one file succeed and one fail, which shows that a failure does not keep the chosen end
// actions from being carried out.
TEST_F(ConvertingFormTest, TheEndOffersExitOpensTheFolderBeforeThePowerOffAndClosesWithoutAQuestion)
{
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile());
    list.Add(Source("tone.flac", "b.flac"), ShippedProfile());
    auto form = MakeForm();
    form->show();
    QTRY_VERIFY(fake->Started);
    // The choices are stored as soon as they are made.
    QTest::mouseClick(CheckBox(*form, "cbOpenOutput"), Qt::LeftButton);
    EXPECT_TRUE(TOptions::Instance().OpenOutputFolderAfterConversion());
    QTest::mouseClick(CheckBox(*form, "cbShutDown"), Qt::LeftButton);
    EXPECT_TRUE(TOptions::Instance().ShutDownComputerAfterConversion());

    OnOtherThread([&] { fake->Terminate(0, true, ""); });
    // One file being done is not the end of the run: nothing may be opened or switched off while
    // the other is still to come.
    EXPECT_TRUE(desktop.Requests.empty());
    OnOtherThread([&] { fake->Terminate(1, false, "Broken"); });
    OnOtherThread([&] { fake->EndOfRun(); });
    // The comparison covers the order as well: the folder request has to come before the power
    // off.
    EXPECT_EQ(desktop.Requests, (std::vector<std::string>{"open " + out.Path(), "power off"}));
    EXPECT_FALSE(Button(*form, "btnResumePause")->isVisible());
    QPushButton* exit = Button(*form, "btnCancel");
    EXPECT_EQ(exit->text(), "Exit");
    Click(exit);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs->Messages.empty());

    // Stored for the next run.
    form.reset();
    list.Clear();
    list.Add(Source("tone.wav", "c.wav"), ShippedProfile());
    // This second window gets no clicks, so its ticked boxes can only come from the stored
    // options.
    form = MakeForm();
    EXPECT_TRUE(CheckBox(*form, "cbOpenOutput")->isChecked());
    EXPECT_TRUE(CheckBox(*form, "cbShutDown")->isChecked());
}

// Both end actions are switched on beforehand, so the empty request list below shows that the
// window held them back and not that they were off.
TEST_F(ConvertingFormTest, ARunWithNothingToConvertEndsAtOnceAndOffersExit)
{
    TOptions::Instance().SetOpenOutputFolderAfterConversion(true);
    TOptions::Instance().SetShutDownComputerAfterConversion(true);
    list.Add(Source("text.txt", "notes.txt"), ShippedProfile());
    auto form = MakeForm();
    ASSERT_EQ(RowCount(*form), 1);
    EXPECT_EQ(State(*form, 0), "Error");
    form->show();
    // Waits for the caption because the end of an empty run need not have been handled yet when
    // `show` returns. The encoder is never started, so no event from it can bring this end about.
    QTRY_COMPARE(Button(*form, "btnCancel")->text(), QString("Exit"));
    EXPECT_FALSE(Button(*form, "btnResumePause")->isVisible());
    EXPECT_FALSE(fake->Started);
    EXPECT_TRUE(desktop.Requests.empty());  // nothing converted: nothing opened, nothing switched off
    Click(Button(*form, "btnCancel"));
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs->Messages.empty());
}

TEST_F(ConvertingFormTest, MinimizingTakesTheProgramDownAndRestoringTheOwnerBringsTheWindowBack)
{
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile());
    auto form = MakeForm();
    bool backWhileModal = false;
    // The callback has to be set up before `ShowModal`, which does not return until the window is
    // closed.
    WhenModalShown([&](QWidget* modal) {
        EXPECT_EQ(modal, form.get());
        form->showMinimized();
        QTRY_VERIFY(form->isHidden());
        EXPECT_TRUE(owner.isMinimized());
        // Still inside the window's modal loop: it waits for the owner.
        QTimer::singleShot(0, form.get(), [&] {
            owner.showNormal();
            QTRY_VERIFY(form->isVisible());
            EXPECT_FALSE(form->isMinimized());
            EXPECT_EQ(QApplication::activeModalWidget(), form.get());
            backWhileModal = true;
            OnOtherThread([&] {
                fake->Terminate(0, true, "");
                fake->EndOfRun();
            });
            // Ends the modal loop, and so lets `ShowModal` return. The run is ended just before,
            // which makes this button Exit and closes the window without a question.
            Click(Button(*form, "btnCancel"));
        });
    });
    form->ShowModal();
    EXPECT_TRUE(backWhileModal);
    EXPECT_TRUE(dialogs->Messages.empty());
    // Showing it again started nothing a second time.
    EXPECT_EQ(std::count(fake->Calls.begin(), fake->Calls.end(), "StartTasks 1"), 1);
}

TEST_F(ConvertingFormTest, TheOwnerCannotBeClosedWhileTheWindowWaitsHidden)
{
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile());
    auto form = MakeForm();
    form->show();
    form->showMinimized();
    QTRY_VERIFY(form->isHidden());
    // The refused close also brings the hidden window back, so the user sees what is keeping the
    // program open.
    EXPECT_FALSE(owner.close());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(ConvertingFormTest, TheEndOfTheSessionAsksLikeCancelAndAYesClosesWithoutASecondQuestion)
{
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile());
    auto form = MakeForm();
    form->show();
    QTRY_VERIFY(fake->Started);
    const auto calls = fake->Log;

    calls->clear();
    dialogs->MessageAnswers.push_back(QMessageBox::No);
    EXPECT_FALSE(form->QueryEndSession());
    EXPECT_EQ(*calls, (std::vector<std::string>{"PauseAll", "ResumeAll"}));
    // Gives a close that was wrongly queued after the No the chance to take effect before the
    // window is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible());

    dialogs->MessageAnswers.push_back(QMessageBox::Yes);
    EXPECT_TRUE(form->QueryEndSession());
    // The window may close a little after `QueryEndSession` has returned, hence the wait.
    QTRY_VERIFY(!form->isVisible());
    EXPECT_EQ(dialogs->Messages.size(), 2u);
    // Asked once more after the Yes, it agrees at once; the count of messages stays at 2.
    EXPECT_TRUE(form->QueryEndSession());
    EXPECT_EQ(dialogs->Messages.size(), 2u);
}

TEST_F(ConvertingFormTest, AfterTheRunTheSessionMayEndWithoutAQuestion)
{
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile());
    auto form = MakeForm();
    form->show();
    QTRY_VERIFY(fake->Started);
    OnOtherThread([&] {
        fake->Terminate(0, true, "");
        fake->EndOfRun();
    });
    EXPECT_TRUE(form->QueryEndSession());
    EXPECT_TRUE(dialogs->Messages.empty());
}

TEST_F(ConvertingFormTest, WithoutTheMediaLibrariesTheWindowNeverOpensAndTheErrorIsShown)
{
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile());
    auto encoder = std::make_unique<TFakeEncoder>();
    encoder->FailLoad = true;
    // Repeated until the loader reports the library as gone, since one unload need not be enough
    // if it was loaded more than once.
    while (FFLoader().LibLoaded(flAVCodec))
        FFLoader().UnloadLib(flAVCodec);
    bool opened = false;
    // Looks for a visible conversion window while the error is on screen. A check after `Execute`
    // alone would miss one that had opened and closed again in the meantime.
    dialogs->WhileMessageShown = [&](const TFakeUserDialogs::TMessage&) {
        for (QWidget* window : QApplication::topLevelWidgets())
            opened |= qobject_cast<TConvertingForm*>(window) != nullptr && window->isVisible();
    };
    TConvertingForm::Execute(list, &owner, std::move(encoder), Settings());
    // Loads the libraries again for whatever runs next in this process. It stands ahead of the
    // other checks because a failing ASSERT leaves the test at once and would skip it.
    ASSERT_TRUE(list.Probe().LoadLibraries(""));

    ASSERT_EQ(dialogs->Messages.size(), 1u);
    EXPECT_EQ(dialogs->Messages[0].Text, "LibAVCodec not loaded.");
    EXPECT_EQ(dialogs->Messages[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs->Messages[0].Owner, &owner);
    EXPECT_FALSE(opened);
    // Beyond not being visible, no conversion window may be left over in any state once `Execute`
    // has returned.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TConvertingForm*>(window), nullptr);
}

TEST_F(ConvertingFormTest, TheGermanWindowIsTranslatedThroughoutAndNothingIsClipped)
{
    environment.UseLanguage("German.lng");
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile());
    list.Add(Source("tone.flac", "b.flac"), ShippedProfile());
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), "Konvertierung");
    const QAbstractItemModel* model = List(*form)->model();
    QStringList captions;
    for (int column = 0; column < 4; ++column)
        captions << model->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"Name", "Dauer", "Ziel", "Status"}));
    EXPECT_EQ(State(*form, 0), "Warten");
    EXPECT_EQ(CheckBox(*form, "cbOpenOutput")->text(), "Ausgabeordner nach der Konvertierung öffnen");
    EXPECT_EQ(CheckBox(*form, "cbShutDown")->text(), "Computer nach der Konvertierung herunterfahren");
    QPushButton* pause = Button(*form, "btnResumePause");
    QPushButton* cancel = Button(*form, "btnCancel");
    EXPECT_EQ(pause->text(), "Pause");
    EXPECT_EQ(cancel->text(), "Abbrechen");

    form->show();
    QTRY_VERIFY(fake->Started);
    dialogs->MessageAnswers.push_back(QMessageBox::No);
    Click(cancel);
    ASSERT_EQ(dialogs->Messages.size(), 1u);
    EXPECT_EQ(dialogs->Messages[0].Text, "Möchten Sie die Konvertierung der Dateien wirklich abbrechen?");

    // A control counts as unclipped when it is at least as wide as its size hint, which follows
    // its current text. The check therefore has to be repeated after a caption changes, as for
    // Fortsetzen and Beenden below.
    const auto fits = [](const QWidget* control) { return control->width() >= control->sizeHint().width(); };
    for (const char* name : {"cbOpenOutput", "cbShutDown"})
        EXPECT_TRUE(fits(CheckBox(*form, name))) << name;
    // The No above set the run going again, so this click pauses it. That brings up the longer
    // caption and the Angehalten label, which must be visible for the checks that follow.
    Click(pause);
    EXPECT_EQ(pause->text(), "Fortsetzen");
    EXPECT_TRUE(fits(pause));
    const auto* paused = form->findChild<QLabel*>(QStringLiteral("lblPaused"));
    EXPECT_EQ(paused->text(), "Angehalten");
    EXPECT_TRUE(paused->isVisible());
    for (const char* name : {"lblElapsed", "lblTimeLeft", "lblPaused"})
        EXPECT_TRUE(fits(form->findChild<QLabel*>(QString::fromLatin1(name)))) << name;
    EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("lblElapsed"))->text().startsWith("Vergangen: "));
    EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("lblTimeLeft"))->text().startsWith("Verbleibend: "));
    Click(pause);
    OnOtherThread([&] {
        fake->Terminate(0, true, "");
        fake->Terminate(1, false, "");
        fake->EndOfRun();
    });
    EXPECT_EQ(State(*form, 0), "Fertig");
    EXPECT_EQ(State(*form, 1), "Fehler");
    EXPECT_EQ(cancel->text(), "Beenden");
    EXPECT_TRUE(fits(cancel));
}
