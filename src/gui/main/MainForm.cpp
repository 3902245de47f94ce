#include "gui/main/MainForm.h"

#include "app/AppInfo.h"
#include "util/VersionInfo.h"

#include <QLabel>

TMainForm::TMainForm(QWidget* parent)
    : TlxMainBaseForm(parent)
{
    setObjectName("MainForm");
    const TlxVersionInfo version;
    auto* placeholder = new QLabel(QString::fromStdString(version.ProductName + " " + version.VersionText()), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
    resize(768, 540);
    FormCreated();
    setWindowTitle(QString::fromStdString(TAppInfo::ProductName()));
}
