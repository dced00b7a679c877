#include "foldercompare/window/window_test_fixture.h"

#include "foldercompare/listing/testing_host.h"
#include "platform/testing/print_to.h"
#include "platform/widgets/flex_grid_view.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace foldercompare {
namespace {

using listing::testing::setModified;
using platform::MessageAnswer::No;
using platform::MessageAnswer::Yes;
using platform::testing::TemporaryFolder;

constexpr qint64 T1 = 1577934245;
constexpr qint64 T2 = 1609556645;

const QString CompareQuestion = QStringLiteral("比較表示します。宜しいですか？　");
const QString ListAgainQuestion = QStringLiteral("取得済みの情報でファイル一覧を表示しますか？　　");

class InputsTest : public testing::WindowTest
{
protected:
    // a.txt the same, b.txt changed, c.txt only in folder 2; three.txt alone in a third tree.
    void trees()
    {
        setModified(file("one/a.txt", "same"), T1);
        setModified(file("two/a.txt", "same"), T1);
        setModified(file("one/b.txt", "old"), T1);
        setModified(file("two/b.txt", "new"), T2);
        setModified(file("two/c.txt", "c"), T2);
        setModified(file("three/three.txt", "3"), T1);
    }

    static void pressKey(QWidget *widget, Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    }

    // Drops `paths` as local files, or `text` alone when no paths are given.
    static bool drop(QWidget *widget, const QStringList &paths, const QString &text = QString())
    {
        QMimeData data;
        if (!paths.isEmpty()) {
            QList<QUrl> urls;
            for (const QString &path : paths)
                urls.append(QUrl::fromLocalFile(path));
            data.setUrls(urls);
        } else {
            data.setText(text);
        }
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(QPoint(5, 5), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent event(QPointF(5, 5), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
        return event.isAccepted();
    }

    // A window whose first activation finds no listing of an earlier window of the test.
    std::unique_ptr<Frm_Main> freshWindow()
    {
        for (const QString &name : QDir(m_programs.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(m_programs.filePath(name)).removeRecursively();
        return readyWindow();
    }

    static QStringList paths(const Frm_Main &window)
    {
        return {window.Txt_FolderPath[0]->text(), window.Txt_FolderPath[1]->text()};
    }
    static std::array<bool, 2> informed(const Frm_Main &window)
    {
        return {!window.Txt_FileInfoDate[0]->text().isEmpty(), !window.Txt_FileInfoDate[1]->text().isEmpty()};
    }

    const QStringList twoTreeRows{"|a.txt", "日時|b.txt", "追加|c.txt"};
};

TEST_F(InputsTest, EnterGathersTheBoxAndAWaitingFolder1First)
{
    trees();
    {
        SCOPED_TRACE("Enter in box 2 while box 1 holds a path never gathered");
        auto window = freshWindow();
        window->Txt_FolderPath[0]->setText(tree("one"));
        window->Txt_FolderPath[1]->setText(tree("two"));
        m_dialogs.answerNext(Yes);
        pressKey(window->Txt_FolderPath[1], Qt::Key_Return);
        EXPECT_EQ(m_dialogs.prompts(), QStringList{CompareQuestion}) << "folder 1 alone neither compares nor asks";
        EXPECT_EQ(statusRows(*window), twoTreeRows);
        EXPECT_EQ(window->statusText(0), "");
        EXPECT_FALSE(window->BusyFlag);
    }
    m_dialogs.clear();
    {
        SCOPED_TRACE("Enter in box 1 while box 2 waits");
        auto window = freshWindow();
        window->Txt_FolderPath[0]->setText(tree("one"));
        window->Txt_FolderPath[1]->setText(tree("two"));
        m_dialogs.answerNext(Yes);
        pressKey(window->Txt_FolderPath[0], Qt::Key_Enter);
        EXPECT_EQ(m_dialogs.prompts(), QStringList{CompareQuestion});
        EXPECT_EQ(statusRows(*window), twoTreeRows);
    }
    m_dialogs.clear();
    {
        SCOPED_TRACE("Enter in box 1 with box 2 empty, and another key");
        auto window = freshWindow();
        window->Txt_FolderPath[0]->setText(tree("one"));
        pressKey(window->Txt_FolderPath[0], Qt::Key_A);
        EXPECT_EQ(informed(*window), (std::array<bool, 2>{false, false}));
        pressKey(window->Txt_FolderPath[0], Qt::Key_Return);
        EXPECT_EQ(informed(*window), (std::array<bool, 2>{true, false}));
        EXPECT_EQ(statusRows(*window), (QStringList{"|a.txt", "|b.txt"})) << "one side is listed at once";
        EXPECT_EQ(m_dialogs.prompts(), QStringList());
    }
}

TEST_F(InputsTest, BrowseButtonGathersTheChosenFolderAndCancelKeepsTheBox)
{
    trees();
    auto window = freshWindow();
    window->Txt_FolderPath[0]->setText(tree("three"));
    window->Btn_InFolderName[0]->click();
    EXPECT_EQ(window->Txt_FolderPath[0]->text(), tree("three")) << "a cancelled dialog gives the box's own text";
    EXPECT_EQ(informed(*window), (std::array<bool, 2>{false, false}));

    m_dialogs.chooseNextFolder(tree("one"));
    window->Btn_InFolderName[0]->click();
    EXPECT_EQ(window->Txt_FolderPath[0]->text(), tree("one"));
    EXPECT_EQ(window->GatheredPath[0], tree("one"));
    EXPECT_EQ(statusRows(*window), (QStringList{"|a.txt", "|b.txt"}));
}

TEST_F(InputsTest, DropsOnAPathBox)
{
    trees();
    {
        SCOPED_TRACE("one path fills the box it was dropped on");
        auto window = freshWindow();
        EXPECT_TRUE(drop(window->Txt_FolderPath[1], {tree("two")}));
        EXPECT_EQ(paths(*window), (QStringList{"", tree("two")}));
        EXPECT_EQ(statusRows(*window), (QStringList{"|a.txt", "|b.txt", "|c.txt"}));
    }
    for (const QStringList &dropped : {QStringList{tree("two"), tree("one")}, QStringList{tree("two"), tree("one"), tree("three")}}) {
        SCOPED_TRACE(dropped.size());
        auto window = freshWindow();
        EXPECT_TRUE(drop(window->Txt_FolderPath[1], dropped));
        EXPECT_EQ(paths(*window), (QStringList{tree("one"), tree("two")})) << "folder 1 takes the second path";
        EXPECT_EQ(statusRows(*window), twoTreeRows);
        EXPECT_EQ(m_dialogs.prompts(), QStringList()) << "compared without a question";
    }
    {
        SCOPED_TRACE("dragged text is neither taken nor pasted");
        auto window = freshWindow();
        window->Txt_FolderPath[0]->setText("kept");
        EXPECT_FALSE(drop(window->Txt_FolderPath[0], {}, tree("one")));
        EXPECT_EQ(paths(*window), (QStringList{"kept", ""}));
    }
}

TEST_F(InputsTest, OnePathDroppedOnTheGridGoesToAnEmptyBox)
{
    trees();
    auto window = readyWindow();
    QWidget *grid = window->m_gridView->viewport();
    drop(grid, {tree("one")});
    EXPECT_EQ(paths(*window), (QStringList{tree("one"), ""}));
    EXPECT_EQ(statusRows(*window), (QStringList{"|a.txt", "|b.txt"}));

    drop(grid, {tree("two")});
    EXPECT_EQ(paths(*window), (QStringList{tree("one"), tree("two")}));
    EXPECT_EQ(m_dialogs.prompts(), QStringList()) << "the other side had information: no question";
    EXPECT_EQ(statusRows(*window), twoTreeRows);

    const QString oneListing = window->FileInfoLog[1];
    drop(grid, {tree("three")});
    EXPECT_EQ(paths(*window), (QStringList{tree("three"), ""})) << "both boxes held paths: both emptied";
    EXPECT_EQ(informed(*window), (std::array<bool, 2>{true, false}));
    EXPECT_FALSE(QFileInfo::exists(oneListing)) << "emptying box 2 dropped its information";
    EXPECT_EQ(statusRows(*window), QStringList{"|three.txt"});

    drop(grid, {tree("two"), tree("one")});
    EXPECT_EQ(paths(*window), (QStringList{tree("one"), tree("two")}));
    EXPECT_EQ(statusRows(*window), twoTreeRows);
}

TEST_F(InputsTest, DropBoxOnlyFillsThePathBoxes)
{
    trees();
    auto window = readyWindow();
    EXPECT_TRUE(drop(window->Txt_Drop, {tree("one"), tree("two"), tree("three")}));
    EXPECT_EQ(paths(*window), (QStringList{tree("one"), tree("two")})) << "here folder 1 takes the first path";
    EXPECT_EQ(informed(*window), (std::array<bool, 2>{false, false}));
    EXPECT_FALSE(QFileInfo::exists(window->FileInfoLog[0]));

    drop(window->Txt_Drop, {tree("three")});
    EXPECT_EQ(paths(*window), (QStringList{tree("three"), ""}));
    drop(window->Txt_Drop, {tree("two")});
    EXPECT_EQ(paths(*window), (QStringList{tree("three"), tree("two")}));
    EXPECT_EQ(rows(*window), QStringList{"|||"});
}

TEST_F(InputsTest, HistoryItemGathersBothAndCompares)
{
    trees();
    platform::writeProfileString("HISTORY", "Item0", tree("one") + '\t' + tree("two"), m_ini);
    platform::writeProfileString("HISTORY", "Item1", tree("three") + '\t', m_ini);
    auto window = readyWindow();
    window->Txt_FolderPath[0]->setText(tree("one"));
    window->Txt_FolderPath[1]->setText(tree("two"));
    window->CompHistory_Click(0);
    EXPECT_EQ(informed(*window), (std::array<bool, 2>{false, false})) << "the boxes already hold the pair";

    window->CompHistory_Click(1);
    EXPECT_EQ(paths(*window), (QStringList{tree("three"), ""}));
    EXPECT_EQ(statusRows(*window), QStringList{"|three.txt"});

    window->CompHistory_Click(1);
    window->CompHistory_Click(0);
    EXPECT_EQ(paths(*window), (QStringList{tree("one"), tree("two")}));
    EXPECT_EQ(statusRows(*window), twoTreeRows);
    EXPECT_EQ(m_dialogs.prompts(), QStringList());
    EXPECT_EQ(window->statusText(0), "");

    window->Txt_FolderPath[0]->setText(tree("three"));
    QMenu *menu = window->CompHistory;
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions().first()->trigger();
    EXPECT_EQ(paths(*window), (QStringList{tree("one"), tree("two")})) << "the menu item runs the same command";

    // The menu names addresses with their passwords hidden, and "&" in a path is no mnemonic.
    platform::writeProfileString("HISTORY", "Item0", "ftp://u:pw1@127.0.0.1:9/a&b/\tftp://v:pw2@127.0.0.1:9/b/", m_ini);
    auto reopened = readyWindow();
    EXPECT_EQ(reopened->CompHistory->actions().first()->text(),
              "ftp://u:****@127.0.0.1:9/a&&b/\tftp://v:****@127.0.0.1:9/b/");
}

TEST_F(InputsTest, ChangeRuleDropsAndRestoresASidesInformation)
{
    trees();
    auto window = readyWindow();
    gather(*window, 0, tree("one"));
    const QString time = window->Txt_FileInfoDate[0]->text();
    const QByteArray listing = TemporaryFolder::readFile(window->FileInfoLog[0]);
    setModified(window->FileInfoLog[0] + ".bak", T1);
    const QString copyTime = QFileInfo(window->FileInfoLog[0] + ".bak").lastModified().toString("yyyy/MM/dd HH:mm:ss");
    window->ShowFirstDiff = false;

    window->Txt_FolderPath[0]->setText(tree("ONE"));
    EXPECT_TRUE(window->ShowFirstDiff);
    EXPECT_EQ(window->Txt_FileInfoDate[0]->text(), "") << "another letter case is another path";
    EXPECT_EQ(window->SideRoot[0], "");
    EXPECT_FALSE(QFileInfo::exists(window->FileInfoLog[0]));
    EXPECT_EQ(TemporaryFolder::readFile(window->FileInfoLog[0] + ".bak"), listing);
    EXPECT_EQ(window->GatheredPath[0], tree("one"));
    EXPECT_EQ(statusRows(*window), (QStringList{"|a.txt", "|b.txt"})) << "the grid stays as it was";

    window->Txt_FolderPath[0]->setText(tree("one"));
    EXPECT_EQ(TemporaryFolder::readFile(window->FileInfoLog[0]), listing);
    EXPECT_EQ(window->Txt_FileInfoDate[0]->text(), copyTime) << "the listing time is the copy's";
    EXPECT_EQ(window->SideRoot[0], tree("one"));
    EXPECT_NE(time, "");

    window->ShowFirstDiff = false;
    window->Txt_FolderPath[1]->setText(tree("two"));
    EXPECT_TRUE(window->ShowFirstDiff) << "a side without information changes nothing else";
    EXPECT_EQ(window->Txt_FileInfoDate[1]->text(), "");

    window->Txt_FolderPath[0]->setText(tree("three"));
    QFile::remove(window->FileInfoLog[0] + ".bak");
    window->Txt_FolderPath[0]->setText(tree("one"));
    EXPECT_EQ(window->Txt_FileInfoDate[0]->text(), "") << "without a copy the side stays without information";
    EXPECT_FALSE(QFileInfo::exists(window->FileInfoLog[0]));
}

TEST_F(InputsTest, ChangeRuleWaitsForTheFirstActivationAndDropsOnClear)
{
    trees();
    auto window = openWindow();
    window->Txt_FolderPath[0]->setText("typed before the activation");
    EXPECT_FALSE(window->ShowFirstDiff);

    window = readyWindow();
    window->Txt_FolderPath[0]->setText(tree("one"));
    window->Txt_FolderPath[1]->setText(tree("two"));
    window->Btn_GetFileInfoAll_Click();
    window->Mnu_DiffClear_Click();
    EXPECT_EQ(informed(*window), (std::array<bool, 2>{false, false})) << "the clear command drops both sides' information";
    EXPECT_FALSE(QFileInfo::exists(window->FileInfoLog[0]));
    EXPECT_FALSE(QFileInfo::exists(window->FileInfoLog[1]));
    EXPECT_TRUE(QFileInfo::exists(window->FileInfoLog[1] + ".bak"));
}

TEST_F(InputsTest, CheckBoxesWriteAtOnceAndCompareAgainOnRequest)
{
    trees();
    {
        auto window = openWindow();
        window->Chk_Nomi->click();
        EXPECT_EQ(platform::readProfileString("DSP", "Nomi", "(absent)", m_ini), "(absent)")
            << "before the first activation nothing is written";
    }
    auto window = readyWindow();
    window->Chk_Folder->setChecked(true);
    window->Chk_Folder->click();
    EXPECT_EQ(platform::readProfileString("DSP", "Folder", "", m_ini), "0");
    EXPECT_EQ(m_dialogs.prompts(), QStringList()) << "no side has information: no question";

    window->Txt_FolderPath[0]->setText(tree("one"));
    window->Txt_FolderPath[1]->setText(tree("two"));
    window->Btn_GetFileInfoAll_Click();
    ASSERT_EQ(statusRows(*window), twoTreeRows);

    m_dialogs.answerNext(No);
    window->Chk_Nomi->setChecked(false);
    window->Chk_Nomi->click();
    EXPECT_EQ(platform::readProfileString("DSP", "Nomi", "", m_ini), "1");
    EXPECT_EQ(m_dialogs.prompts(), QStringList{ListAgainQuestion});
    EXPECT_EQ(statusRows(*window), twoTreeRows) << "No keeps the list";

    m_dialogs.clear();
    window->ShowFirstDiff = false;
    window->Chk_Nomi->click();
    window->Chk_Nomi->click();
    EXPECT_EQ(statusRows(*window), (QStringList{"日時|b.txt", "追加|c.txt"}));
    EXPECT_FALSE(window->BusyFlag);
    EXPECT_EQ(window->statusText(0), "");

    m_dialogs.clear();
    window->Chk_Data->setChecked(false);
    window->Chk_Data->click();
    window->Chk_Data->click();
    EXPECT_EQ(m_dialogs.prompts(),
              (QStringList{"取得済みのファイルの中身(データ)を比較して一覧表示しますか？　　",
                           "取得済みの情報(日時やサイズ)を比較して一覧表示しますか？　　"}));
    EXPECT_EQ(platform::readProfileString("DSP", "Data", "", m_ini), "0");
}

TEST_F(InputsTest, EnterInAPatternBoxAppliesThePatterns)
{
    trees();
    auto window = readyWindow();
    window->Txt_Ext[1]->setText("b.txt");
    pressKey(window->Txt_Ext[1], Qt::Key_Return);
    EXPECT_EQ(m_dialogs.prompts(), QStringList());
    EXPECT_EQ(rows(*window), QStringList{"|||"}) << "nothing happens without information";

    window->Txt_FolderPath[0]->setText(tree("one"));
    window->Txt_FolderPath[1]->setText(tree("two"));
    window->Txt_Ext[1]->clear();
    window->Btn_GetFileInfoAll_Click();
    window->Txt_Ext[1]->setText("b.txt");
    pressKey(window->Txt_Ext[1], Qt::Key_B);
    EXPECT_EQ(statusRows(*window), twoTreeRows) << "only Enter compares";
    window->ShowFirstDiff = false;
    pressKey(window->Txt_Ext[1], Qt::Key_Return);
    EXPECT_EQ(statusRows(*window), (QStringList{"|a.txt", "追加|c.txt"}));
    EXPECT_EQ(window->statusText(0), "");
}

} // namespace
} // namespace foldercompare
