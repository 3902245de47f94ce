#pragma once

#include "gui/common/lxBaseForm.h"

#include <string>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What the program knows about one source file: name, size and time, and
// the first video and audio stream when the probe can open it. Filled once,
// when the dialog is made.
class TFilePropertiesForm : public TlxBaseForm {
    Q_OBJECT
public:
    // Raises what the probe raises when its media libraries are missing.
    TFilePropertiesForm(QWidget* owner, const std::string& fileName);

    // Shows the dialog for `fileName` over `owner` (the main window when
    // none is given).
    static void Execute(const std::string& fileName, QWidget* owner = nullptr);

    const std::string& FileName() const { return FFileName; }

private:
    QGroupBox* AddGroup(const char* name, const char* caption);
    QLineEdit* AddField(QGroupBox* group, const char* labelName, const char* caption, const char* name);
    void Fill();

    std::string FFileName;
    // What Fill found wrong with the file, for Execute to say.
    std::string FProblem;
    QPlainTextEdit* mmFileName = nullptr;
    QLineEdit* edtFileSize = nullptr;
    QLineEdit* edtCreationTime = nullptr;
    QLineEdit* edtVideoCodec = nullptr;
    QLineEdit* edtVideoSize = nullptr;
    QLineEdit* edtVideoBitrate = nullptr;
    QLineEdit* edtFrameRate = nullptr;
    QLineEdit* edtAspectRatio = nullptr;
    QLineEdit* edtAudioCodec = nullptr;
    QLineEdit* edtAudioBitrate = nullptr;
    QLineEdit* edtSampleRate = nullptr;
    QLineEdit* edtChannels = nullptr;
    QPushButton* btnOK = nullptr;
};
