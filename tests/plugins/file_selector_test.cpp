/*
 * Drives the real Qt file dialogs that the selector opens and checks what its callbacks receive.
 * Each request returns while its dialog is still open; the test then finds the dialog, fills it in
 * and accepts or rejects it. The callback is expected to have run as soon as that call returns,
 * without another turn of the event loop. A cancelled request still gets an answer: an empty list
 * for opening files, no path for saving.
 */
#include "file_selector/qt_file_selector.h"
#include "printers.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// What the dialog's Open or Save button does.
void accept(QFileDialog* dialog) {
    // QFileDialog makes accept() protected while QDialog has it public. The call is virtual, so
    // the file dialog's own version still runs, with its checks on the selection.
    static_cast<QDialog*>(dialog)->accept();
}

// The dialog the selector has just shown.
QFileDialog* shownDialog() {
    // Stays null if no file dialog becomes visible within the default limit of qWaitFor, so
    // callers assert on it before use.
    QFileDialog* shown = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Only visible dialogs count, because one that was already answered may still exist,
            // hidden, among the top-level widgets.
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                shown = dialog;
            }
        }
        return shown != nullptr;
    });
    return shown;
}

// Gives each test a fresh folder with three empty files, since the open dialogs accept only files
// that exist.
class QtFileSelectorTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        for (const char* name : {"a.pdf", "b.pdf", "c.txt"}) {
            QFile file(folder_.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    QString path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }

    QTemporaryDir folder_;
    QtFileSelector selector_;
};

TEST_F(QtFileSelectorTest, OpenAnswersTheChosenFilesOrNothingWhenCancelled) {
    // The optional keeps apart a callback that has not run and one that ran with an empty list,
    // which is the answer to a cancelled dialog.
    std::optional<QStringList> chosen;
    selector_.openFiles({QStringLiteral("Adjuntar"), {QStringLiteral("PDF (*.pdf)")}, true},
                        [&](const QStringList& paths) { chosen = paths; });
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Adjuntar"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("PDF (*.pdf)")});
    EXPECT_FALSE(chosen.has_value()) << "the answer waits for the user";
    dialog->setDirectory(folder_.path());
    dialog->selectFile(path("a.pdf"));
    accept(dialog);
    EXPECT_EQ(chosen, QStringList{path("a.pdf")});

    // Cleared so that the first answer cannot pass for the second.
    chosen.reset();
    selector_.openFiles({QStringLiteral("Adjuntar"), {}, false},
                        [&](const QStringList& paths) { chosen = paths; });
    dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->reject();
    EXPECT_EQ(chosen, QStringList());
}

TEST_F(QtFileSelectorTest, SaveAndFolderAnswerOnePathOrNone) {
    // The count runs on over both save requests, 1 after the accepted one and 2 after the rejected
    // one, so a repeated answer would show.
    int answers = 0;
    std::optional<QString> saved;
    selector_.saveFile({QStringLiteral("Guardar historia"),
                        QStringLiteral("historia.pdf"),
                        {QStringLiteral("PDF (*.pdf)")}},
                       [&](const std::optional<QString>& path) {
                           ++answers;
                           saved = path;
                       });
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    dialog->setDirectory(folder_.path());
    // No file of this name is in the folder, so accepting raises no question about overwriting.
    dialog->selectFile(QStringLiteral("historia.pdf"));
    accept(dialog);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(saved, path("historia.pdf"));

    selector_.saveFile({QStringLiteral("Guardar"), QStringLiteral("x.pdf"), {}},
                       [&](const std::optional<QString>& path) {
                           ++answers;
                           saved = path;
                       });
    dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(saved, std::nullopt);

    // Starts with a text that is no answer, so a callback that never runs fails the comparison.
    std::optional<QString> folder = QStringLiteral("sin respuesta");
    selector_.pickFolder(QStringLiteral("Carpeta"),
                         [&](const std::optional<QString>& path) { folder = path; });
    dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    dialog->setDirectory(folder_.path());
    dialog->selectFile(folder_.path());
    accept(dialog);
    EXPECT_EQ(folder, folder_.path());
}

TEST_F(QtFileSelectorTest, ClosingTheWindowUnderTheDialogStillAnswersOnce) {
    auto window = std::make_unique<QWidget>();
    window->show();
    window->activateWindow();
    // The selector takes the active window as the dialog's parent, so the request has to wait
    // until this one is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    int answers = 0;
    QStringList chosen{QStringLiteral("sin respuesta")};
    selector_.openFiles({QStringLiteral("Adjuntar"), {}, false}, [&](const QStringList& paths) {
        ++answers;
        chosen = paths;
    });
    QFileDialog* dialog = window->findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr) << "the dialog belongs to the active window";
    // Destroying the window destroys its child dialog, with neither accept nor reject called by
    // the test. The answer has to come during that destruction, exactly once, and the empty list
    // must replace the starting text.
    window.reset();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(chosen, QStringList());
}

}  // namespace
