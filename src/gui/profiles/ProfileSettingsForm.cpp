#include "gui/profiles/ProfileSettingsForm.h"

#include "gui/common/ElidingComboBox.h"
#include "gui/common/MsgBoxUtils.h"
#include "gui/common/UIUtils.h"
#include "gui/i18n/lxActionLink.h"
#include "gui/profiles/InputProfileNameForm.h"
#include "gui/profiles/ProfileComboBox.h"
#include "i18n/MessageCatalogue.h"
#include "i18n/OvxMessages.h"
#include "profiles/ProfileList.h"
#include "util/FileUtils.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Inside the group boxes: labels at x 20, value boxes at x 136, 169 wide,
// with their tops 28 apart from y 16; a group ends one such pitch below the
// top of its last box, plus 4.
constexpr int LabelLeft = 20;
constexpr int BoxLeft = 136;
constexpr int BoxTop = 16;
constexpr int BoxWidth = 169;
constexpr int ColumnGap = 4;
constexpr int RowPitch = 28;
constexpr int GroupEnd = 4;
constexpr int GroupWidth = 349;
// The audio group keeps its drawn height while its rows fit into it; the
// video group follows its rows, as the standard row comes and goes.
constexpr int AudioGroupHeight = 161;
// The group frame: a line of 1 pixel with 7 pixels of room above it for the
// caption, which sits on the line. The rows' margins count from inside it.
constexpr int FrameLine = 1;
constexpr int CaptionRoom = 7;
constexpr int ButtonWidth = 89;
constexpr int ButtonHeight = 25;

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

    cbProfile = new TElidingComboBox(this);
    cbProfile->setObjectName("cbProfile");
    // Long profile names never widen the window: the box leaves out their
    // middle, its tool tip and its list show them whole.
    cbProfile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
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
    btnAction->setMinimumSize(ButtonWidth, ButtonHeight);
    btnAction->setPopupMode(QToolButton::MenuButtonPopup);
    btnAction->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnAction->setMenu(pmActions);
    TlxActionLink::Link(btnAction, actSaveAs);

    // The group captions sit on the frame line, so that the first row of
    // each group has room below it.
    setStyleSheet(QStringLiteral("QGroupBox { border: %1px solid palette(mid); border-radius: 3px; margin-top: %2px; }"
                                 "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }")
                      .arg(FrameLine)
                      .arg(CaptionRoom));
    gbVideo = AddGroup("gbVideo", "Video", TSettingGroup::Video);
    gbAudio = AddGroup("gbAudio", "Audio", TSettingGroup::Audio);
    gbAudio->setMinimumHeight(AudioGroupHeight);

    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setMinimumSize(ButtonWidth, ButtonHeight);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TProfileSettingsForm::OKClick);

    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setMinimumSize(ButtonWidth, ButtonHeight);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    LayOut();
    FormCreated();
    // The drop-down button shows its command's caption as it is, with the
    // ellipsis that tells a question follows.
    for (QAction* action : {actSave, actSaveAs, actRename, actDelete})
        action->setIconText(action->text());
    FitActionButton();
    FitRows();
    NameForAccessibility();
}

// The button is as wide as the longer of its two captions, so that it keeps
// its width when its command changes; a translated caption longer than the
// button widens it to the left, at the cost of the profile box.
void TProfileSettingsForm::FitActionButton()
{
    const QFontMetrics metrics(btnAction->font());
    const int frame = btnAction->sizeHint().width() - metrics.horizontalAdvance(btnAction->text());
    int needed = ButtonWidth;
    for (const QAction* action : {actSave, actSaveAs})
        needed = std::max(needed, frame + metrics.horizontalAdvance(action->iconText()));
    btnAction->setMinimumWidth(needed);
}

// A group box with the rows of its group in table order.
QGroupBox* TProfileSettingsForm::AddGroup(const char* name, const char* title, TSettingGroup group)
{
    auto* box = new QGroupBox(title, this);
    box->setObjectName(name);
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(ColumnGap);
    int line = 0;
    for (const TProfileSettingRow& setting : ProfileSettingRows()) {
        if (setting.Group == group)
            AddRow(grid, line++, setting);
    }
    // Room the group has beyond what its rows need stays right of and below
    // them.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(line, 1);
    return box;
}

// A choice: its label, centred on the box, and the box. A switch: a check box
// in the boxes' column.
void TProfileSettingsForm::AddRow(QGridLayout* grid, int line, const TProfileSettingRow& setting)
{
    QWidget* group = grid->parentWidget();
    TShownRow row{&setting, nullptr, nullptr, nullptr};
    if (setting.IsSwitch()) {
        row.Switch = new QCheckBox(setting.Caption, group);
        row.Switch->setObjectName(setting.BoxName);
        grid->addWidget(row.Switch, line, 1);
    } else {
        row.Label = new QLabel(setting.Caption, group);
        row.Label->setObjectName(setting.LabelName);
        row.Box = new QComboBox(group);
        row.Box->setObjectName(setting.BoxName);
        row.Box->setFixedWidth(BoxWidth);
        row.Label->setBuddy(row.Box);
        grid->addWidget(row.Label, line, 0, Qt::AlignVCenter);
        grid->addWidget(row.Box, line, 1, Qt::AlignLeft);
    }
    FRows.push_back(row);
}

// Once the captions and the font are final: the rows lie one pitch apart
// while the boxes fit into it, a check box stands as high as a value box,
// its caption level with the labels, and the boxes of both groups stand in
// one column, right of the longest label.
void TProfileSettingsForm::FitRows()
{
    int rowHeight = 0;
    int labelWidth = BoxLeft - LabelLeft - ColumnGap;
    for (const TShownRow& row : FRows) {
        if (row.Box)
            rowHeight = std::max(rowHeight, row.Box->sizeHint().height());
        if (row.Label)
            labelWidth = std::max(labelWidth, row.Label->sizeHint().width());
    }
    for (const TShownRow& row : FRows) {
        if (row.Switch)
            row.Switch->setMinimumHeight(rowHeight);
    }
    const int spacing = std::max(0, RowPitch - rowHeight);
    for (QGroupBox* group : {gbVideo, gbAudio}) {
        auto* grid = static_cast<QGridLayout*>(group->layout());
        grid->setColumnMinimumWidth(0, labelWidth);
        grid->setVerticalSpacing(spacing);
        grid->setContentsMargins(LabelLeft - FrameLine, BoxTop - CaptionRoom - FrameLine,
                                 GroupWidth - BoxLeft - BoxWidth - FrameLine, spacing + GroupEnd - FrameLine);
    }
}

// The profile box and its command button on top, the two groups, and OK and
// Cancel at the bottom right; the window takes the size that they need, and
// the user cannot change it.
void TProfileSettingsForm::LayOut()
{
    // The profile box's top is 2 pixels below the button's.
    auto* profileBox = new QVBoxLayout;
    profileBox->setContentsMargins(0, 2, 0, 0);
    profileBox->addWidget(cbProfile, 0, Qt::AlignTop);
    auto* top = new QHBoxLayout;
    top->setSpacing(3);
    top->addLayout(profileBox, 1);
    top->addWidget(btnAction, 0, Qt::AlignTop);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(15);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(20, 10, 19, 20);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addSpacing(9);
    layout->addWidget(gbVideo);
    layout->addSpacing(8);
    layout->addWidget(gbAudio);
    layout->addSpacing(20);
    layout->addLayout(buttons);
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
    // The list is as wide as its longest name, however narrow the box.
    cbProfile->view()->setMinimumWidth(cbProfile->view()->sizeHintForColumn(0) + 2 * cbProfile->view()->frameWidth());
}

void TProfileSettingsForm::ShowProfile(TProfile* profile)
{
    FProfile = profile;
    const TProfile& shown = profile ? *profile : NoProfile();

    // A queued file's copy of a deleted user profile is no user profile any
    // more: saving it would bring the deleted file back.
    const bool isUserProfile = profile && FProfiles.HoldsUserProfile(shown);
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
    for (const TShownRow& row : FRows)
        ShowRow(row, shown);
    // Rows that came or went move what lies below them now, not at the next
    // turn of the event loop.
    for (QGroupBox* group : {gbVideo, gbAudio}) {
        group->layout()->invalidate();
        group->updateGeometry();
    }
    layout()->activate();
}

void TProfileSettingsForm::ShowRow(const TShownRow& row, const TProfile& profile)
{
    const TProfileSettingRow& setting = *row.Setting;
    const bool shows = !setting.ShowsFor || setting.ShowsFor(profile);
    const bool enabled = !setting.EnabledFor || setting.EnabledFor(profile);
    if (row.Switch) {
        row.Switch->setVisible(shows);
        row.Switch->setEnabled(enabled);
        if (shows)
            row.Switch->setChecked(enabled && setting.IsOn(profile));
        return;
    }
    row.Label->setVisible(shows);
    row.Box->setVisible(shows);
    if (shows)
        ShowValue(row.Box, setting.Candidates(profile), setting.Value(profile));
}

void TProfileSettingsForm::ApplyValues(TProfile& target) const
{
    // A hidden row still holds what an earlier profile showed; the profile
    // keeps its own value then.
    for (const TShownRow& row : FRows) {
        if (row.Switch && !row.Switch->isHidden())
            row.Setting->SetOn(target, row.Switch->isChecked());
        else if (row.Box && !row.Box->isHidden())
            row.Setting->SetValue(target, row.Box->currentText().toStdString());
    }
}

bool TProfileSettingsForm::WriteProfile(const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const EFileError& e) {
        ShowFileError("ProfileNotSavedFmt", e);
        return false;
    } catch (const std::exception& e) {
        TMsgBoxUtils::ShowError(Q(e.what()), this);
        return false;
    }
}

void TProfileSettingsForm::ShowFileError(const char* messageKey, const EFileError& error)
{
    TMsgBoxUtils::ShowError(
        Q(TlxMessageFormat::Format(TOvxRSStore::Instance().Get(messageKey), {error.FileName(), error.Reason()})),
        this);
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
    if (!FProfile || !FProfiles.HoldsUserProfile(*FProfile))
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
    if (!FProfile || !FProfiles.HoldsUserProfile(*FProfile))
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
    if (!FProfile || !FProfiles.HoldsUserProfile(*FProfile))
        return;
    const std::string question =
        TlxMessageFormat::Format(TOvxRSStore::Instance().QueryDeleteFmt(), {FProfile->Name()});
    if (!TMsgBoxUtils::Confirm(Q(question), 1, this))
        return;
    // The profile is freed here when it is the library's own object.
    TProfile* systemProfile = nullptr;
    try {
        systemProfile = FProfiles.DeleteUserProfile(FProfile);
    } catch (const EFileError& e) {
        ShowFileError("ProfileNotDeletedFmt", e);
        return;
    }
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
