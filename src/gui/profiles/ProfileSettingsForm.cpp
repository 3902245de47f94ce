#include "gui/profiles/ProfileSettingsForm.h"

#include "gui/common/MsgBoxUtils.h"
#include "gui/common/UIUtils.h"
#include "gui/i18n/lxActionLink.h"
#include "gui/profiles/InputProfileNameForm.h"
#include "gui/profiles/ProfileComboBox.h"
#include "i18n/MessageCatalogue.h"
#include "i18n/OvxMessages.h"
#include "profiles/ProfileList.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <exception>

namespace {

// Rows inside the group boxes: labels on the left, value boxes beside them.
constexpr int LabelLeft = 20;
constexpr int LabelTop = 20;
constexpr int ComboLeft = 136;
constexpr int ComboTop = 16;
constexpr int ComboWidth = 169;
constexpr int RowPitch = 28;

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

QString WithoutAccessKeys(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

void FillCandidates(QComboBox* box, const TStringList& candidates)
{
    box->clear();
    for (const std::string& candidate : candidates)
        box->addItem(Q(candidate));
}

// Selects the first item equal to `value` without regard to case; a value
// that is not offered goes first and is selected. A box with nothing to
// choose is disabled.
void SelectValue(QComboBox* box, const std::string& value)
{
    int index = -1;
    for (int i = 0; i < box->count() && index < 0; ++i) {
        if (TStrUtils::SameText(box->itemText(i).toStdString(), value))
            index = i;
    }
    if (index < 0) {
        box->insertItem(0, Q(value));
        index = 0;
    }
    box->setCurrentIndex(index);
    box->setMaxVisibleItems(box->count());
    box->setEnabled(box->count() > 1);
}

void ShowValue(QComboBox* box, const TStringList& candidates, const std::string& value)
{
    FillCandidates(box, candidates);
    SelectValue(box, value);
}

// What the dialog shows while there is no profile at all.
const TProfile& NoProfile()
{
    static const TProfile none;
    return none;
}

}  // namespace

TProfileSettingsForm::TProfileSettingsForm(QWidget* owner, TProfileList& profiles)
    : TlxBaseForm(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FProfiles(profiles)
{
    setObjectName("ProfileSettingsForm");
    setWindowTitle("Profile");
    setFixedSize(388, 434);

    cbProfile = new QComboBox(this);
    cbProfile->setObjectName("cbProfile");
    cbProfile->setGeometry(20, 12, 257, cbProfile->sizeHint().height());
    connect(cbProfile, &QComboBox::currentIndexChanged, this, &TProfileSettingsForm::ProfilePicked);

    alMain = new QObject(this);
    alMain->setObjectName("alMain");
    const auto addAction = [this](const char* name, const char* caption, void (TProfileSettingsForm::*execute)()) {
        auto* action = new QAction(caption, alMain);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, execute);
        return action;
    };
    actSave = addAction("actSave", "Save", &TProfileSettingsForm::SaveExecute);
    actSaveAs = addAction("actSaveAs", "Save As...", &TProfileSettingsForm::SaveAsExecute);
    actRename = addAction("actRename", "Rename...", &TProfileSettingsForm::RenameExecute);
    actDelete = addAction("actDelete", "Delete", &TProfileSettingsForm::DeleteExecute);

    // The menu's items are the commands themselves: Qt menu items are actions.
    pmActions = new QMenu(this);
    pmActions->setObjectName("pmActions");
    pmActions->addActions({actSave, actSaveAs, actRename, actDelete});

    btnAction = new QToolButton(this);
    btnAction->setObjectName("btnAction");
    btnAction->setGeometry(280, 10, 89, 25);
    btnAction->setPopupMode(QToolButton::MenuButtonPopup);
    btnAction->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnAction->setMenu(pmActions);
    TlxActionLink::Link(btnAction, actSaveAs);

    // The group captions sit on the frame line, so that the first row of
    // each group has room below it.
    setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 3px; margin-top: 7px; }"
                                 "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }"));

    gbVideo = new QGroupBox("Video", this);
    gbVideo->setObjectName("gbVideo");
    gbVideo->setGeometry(20, 44, 349, 161);
    AddRow(gbVideo, 0, lblVideoCodec, "lblVideoCodec", "Video Codec:", cbVideoCodec, "cbVideoCodec");
    AddRow(gbVideo, 1, lblVideoSize, "lblVideoSize", "Video Size:", cbVideoSize, "cbVideoSize");
    AddRow(gbVideo, 2, lblVideoBitrate, "lblVideoBitrate", "Bit Rate (kbps):", cbVideoBitrate, "cbVideoBitrate");
    AddRow(gbVideo, 3, lblFrameRate, "lblFrameRate", "Frame Rate (fps):", cbFrameRate, "cbFrameRate");
    AddRow(gbVideo, 4, lblAspectRatio, "lblAspectRatio", "Aspect Ratio:", cbAspectRatio, "cbAspectRatio");
    AddRow(gbVideo, 5, lblNormType, "lblNormType", "Standard:", cbNormType, "cbNormType");
    lblNormType->hide();
    cbNormType->hide();

    gbAudio = new QGroupBox("Audio", this);
    gbAudio->setObjectName("gbAudio");
    gbAudio->setGeometry(20, 212, 349, 161);
    AddRow(gbAudio, 0, lblAudioCodec, "lblAudioCodec", "Audio Codec:", cbAudioCodec, "cbAudioCodec");
    AddRow(gbAudio, 1, lblAudioBitrate, "lblAudioBitrate", "Bit Rate (kbps):", cbAudioBitrate, "cbAudioBitrate");
    AddRow(gbAudio, 2, lblSampleRate, "lblSampleRate", "Sample Rate (Hz):", cbSampleRate, "cbSampleRate");
    AddRow(gbAudio, 3, lblChannels, "lblChannels", "Channels:", cbChannels, "cbChannels");
    cbDisableAudio = new QCheckBox("Disable Audio", gbAudio);
    cbDisableAudio->setObjectName("cbDisableAudio");
    cbDisableAudio->setGeometry(ComboLeft, ComboTop + 4 * RowPitch, ComboWidth, cbChannels->height());

    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setGeometry(176, 392, 89, 25);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TProfileSettingsForm::OKClick);

    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(280, 392, 89, 25);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    FormCreated();
    // The drop-down button shows its command's caption as it is, with the
    // ellipsis that tells a question follows.
    for (QAction* action : {actSave, actSaveAs, actRename, actDelete})
        action->setIconText(action->text());
    FitActionButton();
    NameForAccessibility();
}

// A translated caption longer than the button makes the button wider to the
// left, at the cost of the profile box.
void TProfileSettingsForm::FitActionButton()
{
    const QFontMetrics metrics(btnAction->font());
    const int frame = btnAction->sizeHint().width() - metrics.horizontalAdvance(btnAction->text());
    int needed = btnAction->width();
    for (const QAction* action : {actSave, actSaveAs})
        needed = std::max(needed, frame + metrics.horizontalAdvance(action->iconText()));
    const int wider = needed - btnAction->width();
    btnAction->setGeometry(btnAction->x() - wider, btnAction->y(), needed, btnAction->height());
    cbProfile->resize(cbProfile->width() - wider, cbProfile->height());
}

void TProfileSettingsForm::AddRow(QGroupBox* group, int row, QLabel*& label, const char* labelName,
                                  const char* caption, QComboBox*& box, const char* boxName)
{
    label = new QLabel(caption, group);
    label->setObjectName(labelName);
    label->setGeometry(LabelLeft, LabelTop + row * RowPitch, ComboLeft - LabelLeft - 4, label->sizeHint().height());
    box = new QComboBox(group);
    box->setObjectName(boxName);
    box->setGeometry(ComboLeft, ComboTop + row * RowPitch, ComboWidth, box->sizeHint().height());
    label->setBuddy(box);
}

// Screen readers and test tools find each control by its caption, a value
// box by its label's.
void TProfileSettingsForm::NameForAccessibility()
{
    for (QLabel* label : findChildren<QLabel*>()) {
        label->setAccessibleName(WithoutAccessKeys(label->text()));
        if (QWidget* buddy = label->buddy())
            buddy->setAccessibleName(label->accessibleName());
    }
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        button->setAccessibleName(WithoutAccessKeys(button->text()));
    for (QGroupBox* group : {gbVideo, gbAudio})
        group->setAccessibleName(WithoutAccessKeys(group->title()));
    cbProfile->setAccessibleName(WithoutAccessKeys(windowTitle()));
}

void TProfileSettingsForm::FillProfiles(const std::string& selectText)
{
    TOvxUtils::FillProfileCombo(cbProfile, FProfiles, selectText);
}

void TProfileSettingsForm::ShowProfile(TProfile* profile)
{
    FProfile = profile;
    const TProfile& shown = profile ? *profile : NoProfile();

    const bool isUserProfile = profile && !shown.IsSystemProfile();
    actSave->setEnabled(isUserProfile);
    actRename->setEnabled(isUserProfile);
    actDelete->setEnabled(isUserProfile);
    actSaveAs->setEnabled(profile != nullptr);
    QAction* mainAction = isUserProfile ? actSave : actSaveAs;
    if (TlxActionLink::ActionOf(btnAction) != mainAction) {
        TlxActionLink::Link(btnAction, mainAction);
        btnAction->setAccessibleName(WithoutAccessKeys(mainAction->text()));
    }
    btnOK->setEnabled(profile != nullptr);

    gbVideo->setEnabled(!shown.IsAudioOnly());
    ShowValue(cbVideoCodec, shown.GetVideoCodecCandidates(), shown.GetVideoCodec());
    ShowValue(cbVideoSize, shown.GetFrameSizeCandidates(), shown.FrameSize());
    ShowValue(cbVideoBitrate, shown.GetVideoBitrateCandidates(), shown.VideoBitrate());
    ShowValue(cbFrameRate, shown.GetFrameRateCandidates(), shown.FrameRate());
    ShowValue(cbAspectRatio, shown.GetFrameAspectRatioCandidates(), shown.FrameAspectRatio());

    ShowValue(cbAudioCodec, shown.GetAudioCodecCandidates(), shown.GetAudioCodec());
    ShowValue(cbAudioBitrate, shown.GetAudioBitrateCandidates(), shown.AudioBitrate());
    ShowValue(cbSampleRate, shown.GetAudioSampleRateCandidates(), shown.AudioSampleRate());
    ShowValue(cbChannels, shown.GetAudioChannelsCandidates(), shown.AudioChannels());
    cbDisableAudio->setChecked(shown.DisableAudio());

    ShowNormRow(shown);
    LayOut();
}

// The TV standard row shows only for a video profile that has a standard and
// offers some; the video group grows or shrinks to end one row below its
// last box.
void TProfileSettingsForm::ShowNormRow(const TProfile& profile)
{
    const bool show =
        !profile.IsAudioOnly() && !profile.NormType().empty() && !profile.NormTypeCandidates().empty();
    lblNormType->setVisible(show);
    cbNormType->setVisible(show);
    const int pitch = cbAspectRatio->y() - cbFrameRate->y();
    QWidget* lastBox = cbAspectRatio;
    if (show) {
        ShowValue(cbNormType, profile.GetNormTypeCandidates(), profile.NormType());
        lblNormType->move(lblNormType->x(), lblAspectRatio->y() + pitch);
        cbNormType->move(cbNormType->x(), cbAspectRatio->y() + pitch);
        lastBox = cbNormType;
    }
    gbVideo->resize(gbVideo->width(), lastBox->y() + pitch + 4);
}

void TProfileSettingsForm::LayOut()
{
    gbAudio->move(gbAudio->x(), gbVideo->y() + gbVideo->height() + 8);
    btnOK->move(btnOK->x(), gbAudio->y() + gbAudio->height() + 20);
    btnCancel->move(btnCancel->x(), btnOK->y());
    setFixedSize(width(), btnOK->y() + btnOK->height() + 20);
}

void TProfileSettingsForm::ApplyValues(TProfile& target) const
{
    const auto text = [](const QComboBox* box) { return box->currentText().toStdString(); };
    target.SetVideoCodec(text(cbVideoCodec));
    target.SetFrameSize(text(cbVideoSize));
    target.SetVideoBitrate(text(cbVideoBitrate));
    target.SetFrameRate(text(cbFrameRate));
    target.SetFrameAspectRatio(text(cbAspectRatio));
    target.SetAudioCodec(text(cbAudioCodec));
    target.SetAudioBitrate(text(cbAudioBitrate));
    target.SetAudioSampleRate(text(cbSampleRate));
    target.SetAudioChannels(text(cbChannels));
    target.SetDisableAudio(cbDisableAudio->isChecked());
    // A hidden standard row still holds what an earlier profile showed; the
    // profile keeps its own standard then.
    if (!cbNormType->isHidden())
        target.SetNormType(text(cbNormType));
}

bool TProfileSettingsForm::WriteProfile(const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const std::exception& e) {
        TMsgBoxUtils::ShowError(Q(e.what()), this);
        return false;
    }
}

void TProfileSettingsForm::ProfilePicked()
{
    ShowProfile(TOvxUtils::ComboProfile(cbProfile));
}

void TProfileSettingsForm::OKClick()
{
    if (!FProfile)
        return;
    ApplyValues(*FProfile);
    accept();
}

void TProfileSettingsForm::SaveExecute()
{
    if (!FProfile || FProfile->IsSystemProfile())
        return;
    WriteProfile([this] { TProfileList::SaveUserProfile(*FProfile, [this](TProfile& p) { ApplyValues(p); }); });
}

void TProfileSettingsForm::SaveAsExecute()
{
    if (!FProfile)
        return;
    std::string name = FProfile->Name();
    if (!TInputProfileNameForm::InputProfileName(FProfiles, name, this,
                                                 Q(TOvxRSStore::Instance().SaveProfileAsCaption())))
        return;
    TProfile* created = nullptr;
    if (!WriteProfile([&] {
            created = FProfiles.SaveAsUserProfile(*FProfile, name, [this](TProfile& p) { ApplyValues(p); });
        }))
        return;
    FillProfiles(created->DisplayName());
    ShowProfile(created);
    FLibraryChanged = true;
}

void TProfileSettingsForm::RenameExecute()
{
    if (!FProfile || FProfile->IsSystemProfile())
        return;
    std::string name = FProfile->Name();
    if (!TInputProfileNameForm::InputProfileName(FProfiles, name, this,
                                                 Q(TOvxRSStore::Instance().RenameProfileCaption())))
        return;
    if (!WriteProfile(
            [&] { TProfileList::RenameUserProfile(*FProfile, name, [this](TProfile& p) { ApplyValues(p); }); }))
        return;
    FillProfiles(FProfile->DisplayName());
    ShowProfile(FProfile);
    FLibraryChanged = true;
}

void TProfileSettingsForm::DeleteExecute()
{
    if (!FProfile || FProfile->IsSystemProfile())
        return;
    const std::string question =
        TlxMessageFormat::Format(TOvxRSStore::Instance().QueryDeleteFmt(), {FProfile->Name()});
    if (!TMsgBoxUtils::Confirm(Q(question), 1, this))
        return;
    // The profile is freed here when it is the library's own object.
    TProfile* systemProfile = FProfiles.DeleteUserProfile(FProfile);
    FProfile = nullptr;
    // With its system profile gone, the first profile of the box is shown.
    FillProfiles(systemProfile ? systemProfile->DisplayName() : std::string());
    ShowProfile(systemProfile ? systemProfile : TOvxUtils::ComboProfile(cbProfile));
    FLibraryChanged = true;
}

bool TProfileSettingsForm::Execute(TProfileList& profiles, TProfile*& profile, QWidget* owner, bool& libraryChanged)
{
    TProfileSettingsForm form(TUIUtils::OwnerOrDefault(owner, false), profiles);
    form.FillProfiles(profile ? profile->DisplayName() : std::string());
    form.ShowProfile(profile ? profile : TOvxUtils::ComboProfile(form.cbProfile));
    const bool accepted = form.ShowModal() == QDialog::Accepted;
    libraryChanged = form.FLibraryChanged;
    if (!accepted && !form.FLibraryChanged)
        return false;
    profile = form.FProfile;
    return true;
}
