#pragma once

#include "conversion/ConversionSettings.h"
#include "gui/common/lxBaseForm.h"

#include <QPointer>

#include <memory>
#include <vector>

class IConversionEncoder;
class QAction;
class QCheckBox;
class QLabel;
class QModelIndex;
class QTimer;
class QProgressBar;
class QPushButton;
class QTreeView;
class TConversionRun;
class TConversionRunBridge;
class TConvertingListModel;
class TToBeConvertedFile;
class TToBeConvertedFileList;

// The conversion window: converts the queued files one after another and
// shows each file's state and the progress of the whole batch. Pause and
// Resume hold and continue the run, Cancel asks and stops it, and at the end
// Exit closes the window after the chosen after-run actions.
//
// The run (TConversionRun) does the work; the window shows its rows, binds
// its buttons and asks the user. Minimizing it takes the whole program down
// to the task bar and hides it until its owner is restored.
class TConvertingForm : public TlxBaseForm {
    Q_OBJECT
public:
    // Converts the files of `files` in a modal window over `owner` (the
    // active window when nullptr), with the encoding component and the
    // stored settings, and answers the entries whose files were converted.
    // When the run cannot be built (the media libraries are missing), the
    // window does not open and an error box says why.
    static std::vector<TToBeConvertedFile*> Execute(TToBeConvertedFileList& files, QWidget* owner);
    static std::vector<TToBeConvertedFile*> Execute(TToBeConvertedFileList& files, QWidget* owner,
                                                    std::unique_ptr<IConversionEncoder> encoder,
                                                    TConversionSettings settings);

    // Builds the run, whose worker opens the sources meanwhile (see
    // Building); throws when the media libraries are missing.
    TConvertingForm(TToBeConvertedFileList& files, QWidget* owner, std::unique_ptr<IConversionEncoder> encoder,
                    TConversionSettings settings);
    // Stops and discards the run's tasks (waiting for them) before the
    // window goes.
    ~TConvertingForm() override;

    // The answer to the desktop session's request to end: the close test of
    // Cancel. Once it agrees, the window closes without asking again.
    bool QueryEndSession();
    // The run's worker is still opening the sources: lines are still to come.
    bool Building() const;

public slots:
    // Asks before a running batch is left: the close box, Escape, Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void LayOut();
    void SetAccessibleNames();
    void ConnectRun();

    bool FormCloseQuery();
    void LetSessionEnd();
    void CloseNow();
    void actPauseExecute();
    void actResumeExecute();
    void actShowInFolderExecute();
    void RunEnded();
    void NotifyIfAway();
    void UpdateClock();
    void UpdateBarText();
    void UpdateReason();
    void ShowPaused(bool paused);
    // The finished row under the index, or -1.
    int FinishedRow(const QModelIndex& index) const;
    void ShowListMenu(const QPoint& position);
    void MinimizeApplication();
    void ShowAgain();

    QAction* actResume = nullptr;
    QAction* actPause = nullptr;
    QAction* actCancel = nullptr;
    QAction* actExit = nullptr;
    QAction* actShowInFolder = nullptr;
    QTreeView* lvFiles = nullptr;
    QProgressBar* pbProgress = nullptr;
    QLabel* lblReason = nullptr;  // why the selected (or first) failed file failed
    QLabel* lblElapsed = nullptr;
    QLabel* lblPaused = nullptr;
    QLabel* lblTimeLeft = nullptr;
    QTimer* FClock = nullptr;  // redraws the times while the run goes
    QPushButton* btnResumePause = nullptr;
    QPushButton* btnCancel = nullptr;
    QCheckBox* cbOpenOutput = nullptr;
    QCheckBox* cbShutDown = nullptr;

    TConvertingListModel* FModel = nullptr;
    std::unique_ptr<TConversionRun> FRun;
    TConversionRunBridge* FBridge = nullptr;
    QPointer<QWidget> FOwnerWindow;
    bool FStarted = false;
    bool FAsking = false;            // the cancel question is open
    bool FHiddenByMinimize = false;  // waits for the owner to come back
};
