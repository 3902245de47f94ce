#pragma once

#include "gui/common/lxBaseForm.h"

class TToBeConvertedFileList;

// The conversion window.
class TConvertingForm : public TlxBaseForm {
    Q_OBJECT
public:
    // Converts the files of `files` in a modal window over `owner`.
    static void Execute(TToBeConvertedFileList& files, QWidget* owner);
};
