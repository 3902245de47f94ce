/*
 * Builds and shows a modal, fixed-size dialog with the properties of one media file. The
 * constructor does the whole job: it creates the read-only fields group by group, evens out the
 * label widths, fixes the size and calls Fill last. Fill reads the properties once through
 * TFileProperties::Read and copies them into the fields, so the fields must exist by then. Execute
 * keeps the dialog on the stack for the length of the modal call. Child widgets belong to their Qt
 * parents, and the member pointers only refer to them.
 */
#include "gui/properties/FilePropertiesForm.h"

#include "app/FileProperties.h"
#include "gui/common/UIUtils.h"

#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

constexpr int DesignWidth = 405;
// The height is a minimum: a layout that asks for 470 gets 405 by 470, while one that asks for 400
// stays 432 high.
constexpr int DesignHeight = 432;

}  // namespace

TFilePropertiesForm::TFilePropertiesForm(QWidget* owner, const std::string& fileName)
    : TlxBaseForm(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , FFileName(fileName)
{
    setObjectName(QStringLiteral("FilePropertiesForm"));
    setWindowTitle(QStringLiteral("File Properties"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 8);
    layout->setSpacing(4);

    QGroupBox* general = AddGroup("gbGeneral", "General");
    mmFileName = new QPlainTextEdit(general);
    mmFileName->setObjectName(QStringLiteral("mmFileName"));
    mmFileName->setReadOnly(true);
    mmFileName->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A path may hold no blanks, so it must be able to break inside a word; otherwise its end
    // would run out of the widget's width.
    mmFileName->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Two whole lines, no part of a third: room for a long path, wrapped; a
    // longer one scrolls.
    constexpr int TextMargin = 2;
    mmFileName->document()->setDocumentMargin(TextMargin);
    mmFileName->setFixedHeight(QFontMetrics(mmFileName->font()).lineSpacing() * 2 + 2 * mmFileName->frameWidth()
                               + TextMargin);
    auto* fileNameLabel = new QLabel(QStringLiteral("File Name:"), general);
    fileNameLabel->setObjectName(QStringLiteral("lblFileName"));
    fileNameLabel->setBuddy(mmFileName);
    // The cast relies on AddGroup having installed a QFormLayout on the group.
    static_cast<QFormLayout*>(general->layout())->addRow(fileNameLabel, mmFileName);
    edtFileSize = AddField(general, "lblFileSize", "File Size:", "edtFileSize");
    // Despite the member's name this field shows the modification time, as its caption says and as
    // Fill supplies it.
    edtCreationTime = AddField(general, "lblCreationTime", "Modification Time:", "edtCreationTime");
    layout->addWidget(general);

    QGroupBox* video = AddGroup("gbVideo", "Video");
    edtVideoCodec = AddField(video, "lblVideoCodec", "Video Codec:", "edtVideoCodec");
    edtVideoSize = AddField(video, "lblVideoSize", "Video Size:", "edtVideoSize");
    edtVideoBitrate = AddField(video, "lblVideoBitrate", "Bit Rate:", "edtVideoBitrate");
    edtFrameRate = AddField(video, "lblFrameRate", "Frame Rate:", "edtFrameRate");
    edtAspectRatio = AddField(video, "lblAspectRatio", "Aspect Ratio:", "edtAspectRatio");
    layout->addWidget(video);

    QGroupBox* audio = AddGroup("gbAudio", "Audio");
    edtAudioCodec = AddField(audio, "lblAudioCodec", "Audio Codec:", "edtAudioCodec");
    edtAudioBitrate = AddField(audio, "lblAudioBitrate", "Bit Rate:", "edtAudioBitrate");
    edtSampleRate = AddField(audio, "lblSampleRate", "Sample Rate:", "edtSampleRate");
    edtChannels = AddField(audio, "lblChannels", "Channels:", "edtChannels");
    layout->addWidget(audio);
    layout->addStretch(1);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    // OK is also the cancel button: Escape closes the dialog too.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);
    // Comes before the measuring below, so that its effect on captions or fonts, if it has one, is
    // counted in the label widths and the height.
    FormCreated();

    // Every label column of a group as wide as the widest, so the boxes line
    // up from group to group.
    int labelWidth = 0;
    for (const QLabel* label : findChildren<QLabel*>())
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    for (QLabel* label : findChildren<QLabel*>())
        label->setMinimumWidth(labelWidth);
    // Large fonts make the dialog taller rather than cut its fields.
    setFixedSize(DesignWidth, std::max(DesignHeight, layout->sizeHint().height()));
    // The size is already fixed, so long values cannot widen the dialog. An exception from the
    // read leaves the constructor, and the base class destructor deletes the child widgets made so
    // far.
    Fill();
}

// Returns a group whose QFormLayout AddField and the constructor fill; the caller still has to add
// the group to the dialog's layout. Name and caption are decoded as Latin-1, so other characters
// would come out garbled.
QGroupBox* TFilePropertiesForm::AddGroup(const char* name, const char* caption)
{
    auto* group = new QGroupBox(QString::fromLatin1(caption), this);
    group->setObjectName(QString::fromLatin1(name));
    auto* form = new QFormLayout(group);
    form->setContentsMargins(8, 2, 8, 4);
    form->setVerticalSpacing(2);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return group;
}

QLineEdit* TFilePropertiesForm::AddField(QGroupBox* group, const char* labelName, const char* caption,
                                         const char* name)
{
    auto* edit = new QLineEdit(group);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    auto* label = new QLabel(QString::fromLatin1(caption), group);
    label->setObjectName(QString::fromLatin1(labelName));
    label->setBuddy(edit);
    static_cast<QFormLayout*>(group->layout())->addRow(label, edit);
    return edit;
}

void TFilePropertiesForm::Fill()
{
    const TFilePropertiesText text = TFileProperties::Read(FFileName);
    // setText leaves the cursor at the end, which would scroll a long value to its tail; position
    // 0 shows its beginning.
    const auto set = [](QLineEdit* edit, const std::string& value) {
        edit->setText(QString::fromStdString(value));
        edit->setCursorPosition(0);
        // A long codec name may not fit: the tool tip has it whole.
        edit->setToolTip(edit->text());
    };
    mmFileName->setPlainText(QString::fromStdString(text.FileName));
    set(edtFileSize, text.FileSize);
    set(edtCreationTime, text.ModificationTime);
    set(edtVideoCodec, text.VideoCodec);
    set(edtVideoSize, text.VideoSize);
    set(edtVideoBitrate, text.VideoBitrate);
    set(edtFrameRate, text.FrameRate);
    set(edtAspectRatio, text.AspectRatio);
    set(edtAudioCodec, text.AudioCodec);
    set(edtAudioBitrate, text.AudioBitrate);
    set(edtSampleRate, text.SampleRate);
    set(edtChannels, text.Channels);
}

// Returns when the user closes the dialog. What the constructor raises passes through to the
// caller, before anything is shown.
void TFilePropertiesForm::Execute(const std::string& fileName, QWidget* owner)
{
    TFilePropertiesForm form(TUIUtils::OwnerOrDefault(owner, true), fileName);
    form.ShowModal();
}
