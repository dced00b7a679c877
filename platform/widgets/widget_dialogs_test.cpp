/*
 * Drives each WidgetDialogs call against the real Qt dialog it opens. Before a call that blocks
 * inside the dialog's own event loop, whenShown arms a polling timer that finds the active modal
 * widget, inspects or changes it, and closes it with a button, accept or reject. The fixture's
 * instance is constructed for each test and is therefore the installed dialogs throughout. Case
 * tables pair the classic message-box styles with their buttons, icons and answers, and pair typed
 * save names and file types with the path that comes back.
 */
#include "platform/widgets/widget_dialogs.h"

#include "platform/testing/print_to.h"
#include "platform/testing/temporary_folder.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace platform::widgets {
namespace {

// Runs `act` on the modal dialog of type Dialog as soon as it shows.
template<typename Dialog>
void whenShown(std::function<void(Dialog *)> act, int triesLeft = 200)
{
    // Polls every 10 ms, up to 200 more times, because the dialog only appears once the call made
    // after whenShown has entered its modal loop; the lambda copies act and triesLeft because it
    // runs after whenShown has returned.
    QTimer::singleShot(10, [act, triesLeft] {
        // qobject_cast gives null both when no modal widget is up and when it is of another type,
        // so the polling goes on in either case.
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget()))
            act(dialog);
        else if (triesLeft > 0)
            whenShown<Dialog>(act, triesLeft - 1);
        else
            ADD_FAILURE() << "no dialog was shown";
    });
}

class WidgetDialogsTest : public ::testing::Test
{
protected:
    // Constructing it installs it, so every test runs with this instance installed.
    WidgetDialogs m_dialogs;
};

TEST_F(WidgetDialogsTest, InstallsItselfWhileItLives)
{
    EXPECT_EQ(installedDialogs(), &m_dialogs);
    {
        WidgetDialogs inner;
        EXPECT_EQ(installedDialogs(), &inner);
    }
    // Destroying the inner instance leaves nothing installed, not the outer one, so the fixture's
    // instance has to be put back by hand.
    EXPECT_EQ(installedDialogs(), nullptr);
    installDialogs(&m_dialogs);
}

TEST_F(WidgetDialogsTest, MessageBoxesShowTheClassicStylesAndAnswerTheirCodes)
{
    using Box = QMessageBox;
    // Each style is buttons + icon + default flag; for example 3 + 48 + 256 gives Yes/No/Cancel,
    // the warning icon and No as the default, and pressing No answers 7.
    const struct
    {
        const char *name;
        int style;
        QList<Box::StandardButton> buttons;
        Box::StandardButton defaultButton;
        Box::Icon icon;
        Box::StandardButton pressed; // NoButton: the box is closed
        int answer;
    } cases[] = {
        {"OK only", 0, {Box::Ok}, Box::Ok, Box::NoIcon, Box::Ok, 1},
        {"OK/Cancel with question", 1 + 32, {Box::Ok, Box::Cancel}, Box::Ok, Box::Question, Box::Cancel, 2},
        {"Abort/Retry/Ignore, third default", 2 + 16 + 512, {Box::Abort, Box::Retry, Box::Ignore}, Box::Ignore,
         Box::Critical, Box::Ignore, 5},
        {"Yes/No/Cancel, second default", 3 + 48 + 256, {Box::Yes, Box::No, Box::Cancel}, Box::No, Box::Warning,
         Box::No, 7},
        {"Yes/No with information", 4 + 64, {Box::Yes, Box::No}, Box::Yes, Box::Information, Box::Yes, 6},
        {"Yes/No closed", 4, {Box::Yes, Box::No}, Box::Yes, Box::NoIcon, Box::NoButton, 7},
        {"Yes/No/Cancel closed", 3, {Box::Yes, Box::No, Box::Cancel}, Box::Yes, Box::NoIcon, Box::NoButton, 2},
        {"Retry/Cancel", 5, {Box::Retry, Box::Cancel}, Box::Retry, Box::NoIcon, Box::Retry, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The callback runs inside the box's loop while messageBox is still blocked, so the
        // captured case is still the current one.
        whenShown<Box>([&](Box *box) {
            for (Box::StandardButton button : c.buttons)
                EXPECT_NE(box->button(button), nullptr);
            // Guards against extra buttons beyond those listed.
            EXPECT_EQ(box->buttons().size(), c.buttons.size());
            EXPECT_EQ(box->defaultButton(), box->button(c.defaultButton));
            EXPECT_EQ(box->icon(), c.icon);
            // A closed box answers 2 when it has Cancel, otherwise the 7 of No.
            if (c.pressed == Box::NoButton)
                box->close();
            else
                box->button(c.pressed)->click();
        });
        EXPECT_EQ(m_dialogs.messageBox("prompt", c.style, "title"), c.answer);
    }
}

TEST_F(WidgetDialogsTest, MessageTextBreaksLinesAndEmptyTitleNamesTheProgram)
{
    // An empty title must show this application name.
    QCoreApplication::setApplicationName("Dirgleam");
    QString text, title;
    whenShown<QMessageBox>([&](QMessageBox *box) {
        text = box->text();
        title = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
    m_dialogs.messageBox("ファイルが存在しません。　\r\n\r\n/tmp/<a>.txt\rend", 0, "");
    // Every CR LF and lone CR becomes LF; all other characters, wide or markup-like, come through
    // unchanged.
    EXPECT_EQ(text, "ファイルが存在しません。　\n\n/tmp/<a>.txt\nend");
    EXPECT_EQ(title, "Dirgleam");
}

TEST_F(WidgetDialogsTest, ColourDialogWorksOnBlueGreenRedValues)
{
    QColor shown;
    whenShown<QColorDialog>([&](QColorDialog *dialog) {
        shown = dialog->currentColor();
        dialog->setCurrentColor(QColor(0xAA, 0xBB, 0xCC));
        static_cast<QDialog *>(dialog)->accept();
    });
    // chooseColor speaks 0xBBGGRR: 0x332211 opens at red 0x11, green 0x22, blue 0x33, and picking
    // red 0xAA, green 0xBB, blue 0xCC returns 0xCCBBAA.
    EXPECT_EQ(m_dialogs.chooseColor(0x332211), std::optional<quint32>(0xCCBBAA));
    EXPECT_EQ(shown, QColor(0x11, 0x22, 0x33));

    whenShown<QColorDialog>([](QColorDialog *dialog) { dialog->reject(); });
    EXPECT_EQ(m_dialogs.chooseColor(0), std::nullopt);
}

TEST_F(WidgetDialogsTest, SaveDialogTellsTheChosenFileTypeAndAddsItsExtension)
{
    platform::testing::TemporaryFolder folder;
    const QList<FileFilter> filters = {{"Excel 97-2003", {"*.xls"}}, {"Excel", {"*.xlsx"}}, {"すべて", {"*.*"}}};
    QStringList offered;
    QString preselected;
    whenShown<QFileDialog>([&](QFileDialog *dialog) {
        offered = dialog->nameFilters();
        preselected = dialog->selectedNameFilter();
        // The third filter with a name that already has an extension returns the path unchanged,
        // with filterIndex 2.
        dialog->selectNameFilter(offered[2]);
        dialog->selectFile(folder.filePath("FoldDiff.csv"));
        // QFileDialog's accept override is protected, so it is called through QDialog, whose
        // accept is public and dispatches to the override.
        static_cast<QDialog *>(dialog)->accept();
    });
    const auto chosen = m_dialogs.saveFile("保存", folder.filePath("FoldDiff"), filters, 1);
    EXPECT_EQ(offered, QStringList({"Excel 97-2003 (*.xls)", "Excel (*.xlsx)", "すべて (*.*)"}));
    // Index 1 preselects the second filter, labelled "name (patterns)".
    EXPECT_EQ(preselected, "Excel (*.xlsx)");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->path, folder.filePath("FoldDiff.csv"));
    EXPECT_EQ(chosen->filterIndex, 2);

    whenShown<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    EXPECT_EQ(m_dialogs.openFile("開く", folder.path(), filters, 0), std::nullopt);

    // A name typed without an extension gets that of the file type chosen last, and the
    // question before overwriting names the file with it.
    QFile existing(folder.filePath("Existing.xlsx"));
    // An empty Existing.xlsx makes typing "Existing" under the .xlsx type raise the overwrite
    // question.
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    const struct
    {
        const char *typed;
        int chosenFilter; // -1: the one the dialog starts with (Excel, *.xlsx)
        const char *saved;
        bool asksToOverwrite;
    } cases[] = {
        {"FoldDiff", -1, "FoldDiff.xlsx", false},
        {"FoldDiff", 0, "FoldDiff.xls", false},
        {"FoldDiff", 2, "FoldDiff", false},
        {"FoldDiff.csv", -1, "FoldDiff.csv", false},
        {"Existing", -1, "Existing.xlsx", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        QString overwriteQuestion;
        whenShown<QFileDialog>([&](QFileDialog *dialog) {
            if (c.chosenFilter >= 0) {
                // The combo box and the name field are found by object name inside the Qt-drawn
                // file dialog; the test stops if either is missing.
                auto *fileTypes = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                ASSERT_NE(fileTypes, nullptr);
                fileTypes->setCurrentIndex(c.chosenFilter);
                // setCurrentIndex does not emit activated, which only a user's pick does, so both
                // signals are emitted by hand.
                emit fileTypes->activated(c.chosenFilter);
                emit fileTypes->textActivated(fileTypes->currentText());
            }
            auto *typedName = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(typedName, nullptr);
            typedName->setText(c.typed);
            // The overwrite question appears from within accept, so its handler must be armed
            // first; it clicks Yes so the save goes through.
            if (c.asksToOverwrite)
                whenShown<QMessageBox>([&](QMessageBox *box) {
                    overwriteQuestion = box->text();
                    box->button(QMessageBox::Yes)->click();
                });
            static_cast<QDialog *>(dialog)->accept();
        });
        const auto saved = m_dialogs.saveFile("保存", folder.path(), filters, 1);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->path, folder.filePath(c.saved));
        // The question must name the file with its added extension, and must appear only in the
        // case that expects it.
        EXPECT_EQ(overwriteQuestion.contains(c.saved), c.asksToOverwrite) << overwriteQuestion.toStdString();
    }
}

TEST_F(WidgetDialogsTest, FolderDialogGivesTheChosenFolderOrNothing)
{
    platform::testing::TemporaryFolder folder;
    const QString chosenFolder = folder.makeFolder("chosen");
    whenShown<QFileDialog>([&](QFileDialog *dialog) {
        // A folder dialog answers with its current directory, so setting it before accept chooses
        // the folder.
        dialog->setDirectory(chosenFolder);
        static_cast<QDialog *>(dialog)->accept();
    });
    EXPECT_EQ(m_dialogs.browseFolder("フォルダを指定してください", folder.path()), chosenFolder);

    whenShown<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    // A rejected folder dialog gives an empty string, even with an empty title.
    EXPECT_EQ(m_dialogs.browseFolder("", folder.path()), "");
}

} // namespace
} // namespace platform::widgets
