#pragma once

#include "gui/common/lxBaseForm.h"
#include "i18n/LanguageListener.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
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
class TFileAdder;
class TInstanceServer;
class TFileListModel;
class TlxLinkLabel;
class TPreviewPane;
class TProfile;
class TProfileList;
class TToBeConvertedFile;
class TToBeConvertedFileList;

// The program's main window. It owns the profile library and the queued
// files for the life of the program: the user queues files, gives each its
// profile, picks the output folder and starts the conversion. The right-hand
// side holds the preview pane, which plays the selected file.
class TMainForm : public TlxMainBaseForm, public ILanguageListener {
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
    // Queues files as the Add command does, in the order given, behind an
    // adding that runs: their durations are read on a worker thread while the
    // window stays usable. A failure is shown and ends the adding; what was
    // added stays.
    void AddFiles(const QStringList& fileNames);
    // Whether an adding of files runs.
    bool Adding() const;
    // Queues files given from outside the window (the command line, a later
    // start of the program) as AddFiles does; names that are no readable
    // files are left out and listed in one message.
    void AddGivenFiles(const QStringList& fileNames);
    // Files that later starts of the program hand over through `server`
    // come to this window, which comes to the front.
    void AcceptHandOvers(TInstanceServer& server);

    TToBeConvertedFileList& Files() const { return *FFiles; }
    TProfileList& Profiles() const { return *FProfiles; }
    TToBeConvertedFile* SelectedEntry() const;
    // The library profile of the profile box's selected item.
    TProfile* ComboProfile() const;

    // The windows this one opens and that other parts of the program build.
    // Tests put their own in their place.
    using TProfileSettingsRunner
        = std::function<bool(TProfileList& profiles, TProfile*& profile, QWidget* owner, bool& libraryChanged)>;
    // A conversion answers the entries whose files it converted.
    using TConversionRunner
        = std::function<std::vector<TToBeConvertedFile*>(TToBeConvertedFileList& files, QWidget* owner)>;
    void SetProfileSettingsRunner(TProfileSettingsRunner runner) { FProfileSettings = std::move(runner); }
    void SetConversionRunner(TConversionRunner runner) { FConversion = std::move(runner); }
    // What the window's construction calls last to start the background news
    // and update check (once per program run). Tests put their own in its
    // place before they create a window.
    static std::function<void()>& BackgroundCheckStarter();

    // The preview's player.
    TFFPlayer& Player() const;

    // Takes the new language's captions in: names and layout made from them.
    void LanguageChanged() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateClientArea();
    // Places the controls of the client area for its current size.
    void ArrangeClient();
    void CentreLinkLabels();
    void ShowTranslatedTexts();

    void ShowOutputPath();
    int SelectedRow() const;
    // Shows the row's entry anew, selects and focuses the row.
    void FillRow(int row);
    void UpdateCommands();
    // Runs a command; an error it raises is shown in an error box.
    void Guarded(const std::function<void()>& command);
    void AddingEnded(const QString& error);
    // A help page of the language, or a message why it cannot be shown.
    void ShowHelpPage(const std::string& topic);
    // Opens a file or folder (`file`) or an address with the desktop, or
    // says that the desktop did not take it.
    void ShellOpenOrSay(const std::string& target, bool file);

    void actFileAddExecute();
    void actFileStartExecute();
    void actFilePropertiesExecute();
    void actEditDeleteExecute();
    void actEditClearExecute();
    void actEditRemoveConvertedExecute();
    void actEditMoveUpExecute();
    void actEditMoveDownExecute();
    void actToolsOptionsExecute();
    void actHelpHelpExecute();
    void actHelpQuickStartGuideExecute();
    void actHelpCheckForUpdatesExecute();
    void actHelpVisitProductHomePageExecute();
    void actHelpAboutExecute();
    void actProfileSettingsExecute();
    void ReplaceDeletedProfiles();
    void actOpenOutputFolderExecute();
    void edtOutputPropertiesButtonClick();
    void lvFilesSelectItem();
    void lvFilesDblClick();
    void cbProfilePropertiesChange();

    std::unique_ptr<TProfileList> FProfiles;
    std::unique_ptr<TToBeConvertedFileList> FFiles;
    TFileListModel* FModel = nullptr;
    TFileAdder* FAdder = nullptr;
    // The profile the rows of the running adding copy.
    std::unique_ptr<TProfile> FAddProfile;
    TProfileSettingsRunner FProfileSettings;
    TConversionRunner FConversion;

    QAction* actFileAdd = nullptr;
    QAction* actFileStart = nullptr;
    QAction* actFileProperties = nullptr;
    QAction* actFileExit = nullptr;
    QAction* actEditDelete = nullptr;
    QAction* actEditClear = nullptr;
    QAction* actEditRemoveConverted = nullptr;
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
    TPreviewPane* FPreview = nullptr;
    TlxLinkLabel* lblQuickStartGuide = nullptr;
    TlxLinkLabel* lblVisitProductHomePage = nullptr;
};
