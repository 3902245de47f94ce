/*
 * Fills a folder with names in mixed case and checks that the open dialog's file model lists those
 * matching the chosen filter, whatever their case.
 */
#include "gui/common/UserDialogs.h"

#include "support/TempFolder.h"

#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QTest>

#include <gtest/gtest.h>

// The open dialog the program shows lists "clip.mp4" under "*.MP4".
TEST(OpenDialog, PatternsMatchWithoutRegardToCase)
{
    TempFolder folder;
    for (const char* name : {"clip.mp4", "Movie.Mp4", "SONG.MP3", "notes.txt"})
        folder.Write(name, "x");
    const auto dialog = TOvxDialogFactory::CreateOpenDialog(nullptr, "Media|*.MP4;*.MP3;|All Files|*.*");
    EXPECT_EQ(dialog->selectedNameFilter(), "Media (*.MP4 *.MP3)");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);

    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QString path = QString::fromStdString(folder.Path()).chopped(1);
    dialog->setDirectory(path);
    const QModelIndex root = model->index(path);
    // The model reads the folder in the background, so its rows are awaited for up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) >= 3; }, 10000));
    QStringList shown;
    for (int row = 0; row < model->rowCount(root); ++row)
        shown << model->index(row, 0, root).data().toString();
    // The model's own order is not relied on; sorting by character code puts capitals first, so
    // clip.mp4 comes last.
    shown.sort();
    EXPECT_EQ(shown, QStringList({"Movie.Mp4", "SONG.MP3", "clip.mp4"}));
}
