#pragma once

#include "gui/common/lxBaseForm.h"
#include "gui/profiles/ProfileSettingRows.h"

#include <functional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class EFileError;
class TElidingComboBox;
class TProfile;
class TProfileList;

// The profile settings dialog: shows any profile of the library, lets the
// user pick each setting among the profile's candidate values, and saves,
// saves under a new name, renames and deletes user profiles.
class TProfileSettingsForm : public TlxBaseForm {
    Q_OBJECT
public:
    // Shows `profile` (a profile of `profiles`, or a private copy of one) for
    // editing. True when closed with OK, or when the library changed
    // meanwhile even if the dialog was then cancelled; `profile` then is the
    // dialog's current profile: the given object (edited in place), another
    // profile of the library, or nullptr when the library has none left.
    // `libraryChanged` (set in every case) tells whether Save As, Rename or
    // Delete changed the library.
    static bool Execute(TProfileList& profiles, TProfile*& profile, QWidget* owner, bool& libraryChanged);

private:
    TProfileSettingsForm(QWidget* owner, TProfileList& profiles);

    // A row of the dialog as made from its table entry.
    struct TShownRow {
        const TProfileSettingRow* Setting;
        QLabel* Label;       // none for a switch
        QComboBox* Box;      // none for a switch
        QCheckBox* Switch;   // none for a choice
    };

    QGroupBox* AddGroup(const char* name, const char* title, TSettingGroup group);
    void AddRow(QGridLayout* grid, int line, const TProfileSettingRow& setting);
    void FitRows();
    void LayOut();
    void FitActionButton();
    void NameForAccessibility();

    void FillProfiles(const std::string& selectText);
    void ShowProfile(TProfile* profile);
    void ShowRow(const TShownRow& row, const TProfile& profile);
    void ApplyValues(TProfile& target) const;
    // Runs a change that writes a profile file; an error goes into a box and
    // answers false.
    bool WriteProfile(const std::function<void()>& write);
    // A profile file that could not be written or deleted, with the system's
    // reason.
    void ShowFileError(const char* messageKey, const EFileError& error);

    void ProfilePicked();
    void OKClick();
    void SaveExecute();
    void SaveAsExecute();
    void RenameExecute();
    void DeleteExecute();

    TProfileList& FProfiles;
    TProfile* FProfile = nullptr;  // the profile shown, not owned
    bool FLibraryChanged = false;

    TElidingComboBox* cbProfile;
    QToolButton* btnAction;
    QMenu* pmActions;
    QObject* alMain;
    QAction* actSave;
    QAction* actSaveAs;
    QAction* actRename;
    QAction* actDelete;

    QGroupBox* gbVideo;
    QGroupBox* gbAudio;
    std::vector<TShownRow> FRows;

    QPushButton* btnOK;
    QPushButton* btnCancel;
};
