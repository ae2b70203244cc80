// A file dialog kept between runs looks at no folder while hidden, and shows what came meanwhile
// once it is run.
#include "testapp.h"

#include "ui/filedialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>

#include <gtest/gtest.h>

CM_TEST_APPLICATION(QApplication);

namespace {

int FilesListed(QFileDialog& Dialog, const QString& Folder) {
    QFileSystemModel* Model = Dialog.findChild<QFileSystemModel*>();
    return Model ? Model->rowCount(Model->index(Folder)) : -1;
}

TEST(FileDialog, AHiddenDialogWatchesNoFolderAndShowsWhatCameOnceRun) {
    QTemporaryDir Dir;
    QFileDialog Dialog;
    QuietWhileHidden(Dialog);
    {
        QFile First(Dir.filePath("first.csv"));
        ASSERT_TRUE(First.open(QIODevice::WriteOnly));
    }
    Dialog.setDirectory(Dir.path());
    // The first look at the folder, which the dialog makes on its own thread, is over.
    ASSERT_TRUE(WaitUntil([&] { return FilesListed(Dialog, Dir.path()) == 1; }));
    for (int I = 0; I < 20; ++I) {
        QFile File(Dir.filePath(QStringLiteral("run-%1.csv").arg(I)));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    }
    RunEvents(200);
    EXPECT_EQ(FilesListed(Dialog, Dir.path()), 1) << "nothing looked at while hidden";

    int Seen = -1;
    ChooseFileName(Dialog, [&](QFileDialog& Shown) {
        WaitUntil([&] { return FilesListed(Shown, Dir.path()) == 21; });
        Seen = FilesListed(Shown, Dir.path());
        return QString();
    });
    EXPECT_EQ(Seen, 21);
}

} // namespace
