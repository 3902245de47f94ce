#pragma once

#include "gui/common/lxBaseForm.h"

#include <functional>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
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

    // A row of a group: a label and the value box it names.
    void AddRow(QGroupBox* group, int row, QLabel*& label, const char* labelName, const char* caption,
                QComboBox*& box, const char* boxName);
    void FitActionButton();
    void NameForAccessibility();

    void FillProfiles(const std::string& selectText);
    void ShowProfile(TProfile* profile);
    void ShowNormRow(const TProfile& profile);
    void LayOut();
    void ApplyValues(TProfile& target) const;
    // Runs a change that writes a profile file; an error goes into a box and
    // answers false.
    bool WriteProfile(const std::function<void()>& write);

    void ProfilePicked();
    void OKClick();
    void SaveExecute();
    void SaveAsExecute();
    void RenameExecute();
    void DeleteExecute();

    TProfileList& FProfiles;
    TProfile* FProfile = nullptr;  // the profile shown, not owned
    bool FLibraryChanged = false;

    QComboBox* cbProfile;
    QToolButton* btnAction;
    QMenu* pmActions;
    QObject* alMain;
    QAction* actSave;
    QAction* actSaveAs;
    QAction* actRename;
    QAction* actDelete;

    QGroupBox* gbVideo;
    QLabel* lblVideoCodec;
    QComboBox* cbVideoCodec;
    QLabel* lblVideoSize;
    QComboBox* cbVideoSize;
    QLabel* lblVideoBitrate;
    QComboBox* cbVideoBitrate;
    QLabel* lblFrameRate;
    QComboBox* cbFrameRate;
    QLabel* lblAspectRatio;
    QComboBox* cbAspectRatio;
    QLabel* lblNormType;
    QComboBox* cbNormType;

    QGroupBox* gbAudio;
    QLabel* lblAudioCodec;
    QComboBox* cbAudioCodec;
    QLabel* lblAudioBitrate;
    QComboBox* cbAudioBitrate;
    QLabel* lblSampleRate;
    QComboBox* cbSampleRate;
    QLabel* lblChannels;
    QComboBox* cbChannels;
    QCheckBox* cbDisableAudio;

    QPushButton* btnOK;
    QPushButton* btnCancel;
};
