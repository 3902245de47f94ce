/*
 * Builds a window of 800 by 560 whose only content is a centred label with the product name and
 * version, and has the form translator go over it last.
 */
#include "gui/MainWindow.h"

#include "app/AppInfo.h"
#include "i18n/lxFormTranslator.h"
#include "util/VersionInfo.h"

#include <QLabel>

TMainWindow::TMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName("MainForm");
    const TlxVersionInfo version;
    setWindowTitle(QString::fromStdString(TAppInfo::ProductName()));
    auto* placeholder = new QLabel(QString::fromStdString(version.ProductName + " " + version.VersionText()), this);
    placeholder->setAlignment(Qt::AlignCenter);
    setCentralWidget(placeholder);
    resize(800, 560);
    TlxFormTranslator::TranslateForm(this, false);
}
