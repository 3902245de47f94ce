// The conversion window on a desktop with a window manager, where minimizing
// and restoring go through the X server: what is mapped is what the user
// sees. Runs under tests/gui/support/run-on-desktop.sh.
#include "ConvertingFormTestSupport.h"

#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

namespace {

// The map state of a window's native window as the X server reports it:
// "IsViewable", "IsUnMapped" or "IsUnviewable".
QString MapState(const QWidget& window)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    info.waitForFinished();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Map State: (\\w+)")).match(QString::fromLocal8Bit(info.readAll()));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("unknown");
}

// The window's area on the screen shows more than an empty frame: most of it
// is not black, as the list, the buttons and the background are light.
bool Painted(const QWidget& window)
{
    const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
    const QImage image = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    if (image.isNull())
        return false;
    int black = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            black += qGray(image.pixel(x, y)) < 16 ? 1 : 0;
    return black * 2 < (image.width() / 4) * (image.height() / 4);
}

}  // namespace

TEST_F(ConvertingFormTest, MinimizingUnmapsTheWindowAndRestoringTheOwnerMapsItPainted)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile());
    auto form = MakeForm();
    form->show();
    QTRY_COMPARE(MapState(*form), QString("IsViewable"));
    ASSERT_EQ(MapState(*form), "IsViewable");
    QTRY_VERIFY(Painted(*form));
    EXPECT_TRUE(Painted(*form));

    // The window manager is asked to iconify it, as its title bar's button does.
    form->showMinimized();
    QTRY_VERIFY(form->isHidden());
    QTRY_COMPARE(MapState(owner), QString("IsUnMapped"));
    EXPECT_EQ(MapState(owner), "IsUnMapped");
    // Whatever the window manager still does with the request has been done.
    QTest::qWait(500);
    EXPECT_EQ(MapState(*form), "IsUnMapped");

    owner.showNormal();
    QTRY_COMPARE(MapState(*form), QString("IsViewable"));
    EXPECT_EQ(MapState(*form), "IsViewable");
    // The window manager maps the two in its own order.
    QTRY_COMPARE(MapState(owner), QString("IsViewable"));
    EXPECT_EQ(MapState(owner), "IsViewable");
    QTRY_VERIFY(Painted(*form));
    EXPECT_TRUE(Painted(*form));
    EXPECT_FALSE(form->isMinimized());
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
