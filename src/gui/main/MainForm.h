#pragma once

#include "gui/common/lxBaseForm.h"
#include "player/PlayerTypes.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class QTreeView;
class TFFPlayer;
class TFileListModel;
class TlxLinkLabel;
class TPlayerBridge;
class TPreviewPanel;
class TPreviewTrackBar;
class TProfile;
class TProfileList;
class TToBeConvertedFile;
class TToBeConvertedFileList;

// The program's main window. It owns the profile library and the queued
// files for the life of the program: the user queues files, gives each its
// profile, picks the output folder and starts the conversion. The right-hand
// side holds the preview.
class TMainForm : public TlxMainBaseForm {
    Q_OBJECT
public:
    // The filter of the open dialog: pairs of description and patterns.
    static const QString OpenDialogFilter;

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Queues one file with a copy of the selected file's profile, or of the
    // profile box's when no file is selected; the new row becomes the
    // selected one. Raises when the media libraries are missing.
    void AddFile(const std::string& fileName);
    // Queues files as the Add command does; the first failure is shown and
    // ends the adding.
    void AddFiles(const QStringList& fileNames);

    TToBeConvertedFileList& Files() const { return *FFiles; }
    TProfileList& Profiles() const { return *FProfiles; }
    TToBeConvertedFile* SelectedEntry() const;
    // The library profile of the profile box's selected item.
    TProfile* ComboProfile() const;

    // The windows this one opens and that other parts of the program build.
    // Tests put their own in their place.
    using TProfileSettingsRunner
        = std::function<bool(TProfileList& profiles, TProfile*& profile, QWidget* owner, bool& libraryChanged)>;
    using TConversionRunner = std::function<void(TToBeConvertedFileList& files, QWidget* owner)>;
    void SetProfileSettingsRunner(TProfileSettingsRunner runner) { FProfileSettings = std::move(runner); }
    void SetConversionRunner(TConversionRunner runner) { FConversion = std::move(runner); }
    // What the window's construction calls last to start the background news
    // and update check (once per program run). Tests put their own in its
    // place before they create a window.
    static std::function<void()>& BackgroundCheckStarter();

    // The preview's player.
    TFFPlayer& Player() const { return *ffplay; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateClientArea();
    void CreatePreview();
    // Places the controls of the client area for its current size.
    void ArrangeClient();
    void CentreLinkLabels();

    void ShowOutputPath();
    int SelectedRow() const;
    // Shows the row's entry anew, selects and focuses the row.
    void FillRow(int row);
    void UpdateCommands();
    // Runs a command; an error it raises is shown in an error box.
    void Guarded(const std::function<void()>& command);

    void actFileAddExecute();
    void actFileStartExecute();
    void actFilePropertiesExecute();
    void actEditDeleteExecute();
    void actEditClearExecute();
    void actEditMoveUpExecute();
    void actEditMoveDownExecute();
    void actToolsOptionsExecute();
    void actHelpHelpExecute();
    void actHelpQuickStartGuideExecute();
    void actHelpCheckForUpdatesExecute();
    void actHelpVisitProductHomePageExecute();
    void actHelpAboutExecute();
    void actProfileSettingsExecute();
    void actOpenOutputFolderExecute();
    void edtOutputPropertiesButtonClick();
    void lvFilesSelectItem();
    void lvFilesDblClick();
    void cbProfilePropertiesChange();

    // The preview (the right-hand side).
    void actPreviewPlayExecute();
    void actPreviewPauseExecute();
    void actPreviewResumeExecute();
    void actPreviewStopExecute();
    void cbMuteClick();
    void ffplayFileOpen(int64_t duration, int frameWidth, int frameHeight, int& screenWidth, int& screenHeight);
    void ffplayPosition(int64_t position);
    void ffplayState(TPlayState state);
    void UpdatePositionLabel();
    // The action the combined Play/Pause/Resume item shows.
    void ShowPlayPauseResume(QAction* action);
    void tbPreviewProgressMouseDown(Qt::MouseButton button);
    void tbPreviewProgressMouseUp(Qt::MouseButton button);

    std::unique_ptr<TProfileList> FProfiles;
    std::unique_ptr<TToBeConvertedFileList> FFiles;
    TFileListModel* FModel = nullptr;
    TProfileSettingsRunner FProfileSettings;
    TConversionRunner FConversion;
    // The player goes before the panel it draws into (a child widget).
    std::unique_ptr<TFFPlayer> ffplay;
    std::unique_ptr<TPlayerBridge> FPlayerBridge;
    int64_t FPreviewDuration = 0;  // microseconds; 0 while nothing is previewed
    bool FDragging = false;
    bool FWasPlaying = false;

    QAction* actFileAdd = nullptr;
    QAction* actFileStart = nullptr;
    QAction* actFileProperties = nullptr;
    QAction* actFileExit = nullptr;
    QAction* actEditDelete = nullptr;
    QAction* actEditClear = nullptr;
    QAction* actEditMoveUp = nullptr;
    QAction* actEditMoveDown = nullptr;
    QAction* actToolsOptions = nullptr;
    QAction* actHelpHelp = nullptr;
    QAction* actHelpQuickStartGuide = nullptr;
    QAction* actHelpCheckForUpdates = nullptr;
    QAction* actHelpVisitProductHomePage = nullptr;
    QAction* actHelpAbout = nullptr;
    QAction* actProfileSettings = nullptr;
    QAction* actOpenOutputFolder = nullptr;
    QAction* actPreviewPlay = nullptr;
    QAction* actPreviewPause = nullptr;
    QAction* actPreviewResume = nullptr;
    QAction* actPreviewStop = nullptr;

    QToolBar* tbToolbar = nullptr;
    QMenu* pmFiles = nullptr;
    QWidget* pnlClient = nullptr;
    QWidget* pnlFiles = nullptr;
    QTreeView* lvFiles = nullptr;
    QLabel* lblProfile = nullptr;
    QComboBox* cbProfile = nullptr;
    QPushButton* btnSettings = nullptr;
    QLabel* lblOutput = nullptr;
    QLineEdit* edtOutput = nullptr;
    QToolButton* btnOutputBrowse = nullptr;
    QPushButton* btnOpen = nullptr;
    QFrame* sep = nullptr;
    TPreviewPanel* pnlPreview = nullptr;
    QLabel* lblPreviewPosition = nullptr;
    TPreviewTrackBar* tbPreviewProgress = nullptr;
    QToolBar* tbPreview = nullptr;
    QToolButton* itmPreviewPlayPauseResume = nullptr;
    QToolButton* itmPreviewStop = nullptr;
    QCheckBox* cbMute = nullptr;
    TlxLinkLabel* lblQuickStartGuide = nullptr;
    TlxLinkLabel* lblVisitProductHomePage = nullptr;
};
