#include "gui/conversion/ConvertingForm.h"

#include "gui/common/NotAvailable.h"

void TConvertingForm::Execute(TToBeConvertedFileList&, QWidget* owner)
{
    TNotAvailable::Show(owner);
}
