/*
 * Checks how texts are looked up across several .lng files, how they are cleaned for display, how
 * changed files are written back, and how forms take their texts from them. A test writes its
 * files first, because texts() starts the service that loads them. Lookups and AddLang only change
 * the lists in memory and their Modified flags; Clear() is what writes to disk, so the tests call
 * it before they read a file again.
 */
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "kelflangform.h"
#include "kelservicetest.h"

#include <sys/stat.h>

class Language : public KelServiceTest
{
protected:
    TKelLanguageList &texts() { return *start()->Language; }
};

// The empty value in a.lng does not count, so the search goes on to b.lng, whose key in capitals
// matches as well. For keluobject.x both files have a value and the first file wins.
TEST_F(Language, GetText_firstNonEmptyValueWins_inFileOrder)
{
    writeFile(app + "a.lng", "keluobject.delete_object_id_d=\r\nkeluobject.x=from a\r\n");
    writeFile(app + "b.lng", "KELUOBJECT.DELETE_OBJECT_ID_D=Delete object %d\r\nkeluobject.x=from b\r\n");
    EXPECT_EQ(texts().GetText("keluobject.delete_object_id_d"), "Delete object %d");
    EXPECT_EQ(texts().GetText("keluobject.x"), "from a");
}

TEST(LanguageValue, cutsCommentsOnlyWhereTheyStart_andDecodesLineBreaks)
{
    const struct {
        const char *stored;
        const char *shown;
    } cases[] = {
        {"Delete object %d // note", "Delete object %d"},
        {"  padded  ", "padded"},
        {"// only a comment", ""},
        {"See http://www.kelbase.cz for news", "See http://www.kelbase.cz for news"},
        {"and/or//both", "and/or//both"},
        {"First/nSecond", "First\r\nSecond"},
        {"Path C:/data\t// where", "Path C:/data"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KelLanguageValue(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown)) << c.stored;
}

TEST_F(Language, GetText_missingKey_isEmpty_andMarksTheFileOfItsUnitModifiedWithoutAnEntry)
{
    writeFile(app + "a.lng", "keluobject.x=1\r\n");
    writeFile(app + "b.lng", "unorder.y=2\r\nkeludllreg.z=3\r\n");
    TKelLanguageList &list = texts();
    list.GetLanguage(0)->Modified = false; // start-up looked texts up already
    list.GetLanguage(1)->Modified = false;
    // The unit is the part before the point. Only b.lng has keys of keludllreg, so it is the one
    // marked, and its count stays 2 because the missing key is not added.
    EXPECT_EQ(list.GetText("keludllreg.missing"), "");
    EXPECT_FALSE(list.GetLanguage(0)->Modified);
    EXPECT_TRUE(list.GetLanguage(1)->Modified);
    EXPECT_EQ(list.GetLanguage(1)->Count(), 2);

    // Without a point the key names no unit, and it must not end up under one the file happens to
    // contain.
    EXPECT_EQ(list.GetText("nopoint"), "");
    EXPECT_EQ(list.GetLanguage(1)->IndexOfName("unorder.nopoint"), -1);
}

// In a.lng the added key moves between alpha and Sorted, and Sorted stands before zeta, so the
// order ignores case. With "true" in small letters the rows keep their places and the new key goes
// last.
TEST_F(Language, Save_sortsOnlyWhenSortedIsExactlyTrue)
{
    writeFile(app + "a.lng", "zeta.k=1\r\nSorted=True\r\nalpha.k=2\r\n");
    writeFile(app + "b.lng", "zeta.k=1\r\nSorted=true\r\nalpha.k=2\r\n");
    TKelLanguageList &list = texts();
    list.GetLanguage(0)->AddLang("mid.k", "3");
    list.GetLanguage(1)->AddLang("mid.k", "3");
    list.Clear();
    EXPECT_EQ(readFile(app + "a.lng"), "alpha.k=2\r\nmid.k=3\r\nSorted=True\r\nzeta.k=1\r\n");
    EXPECT_EQ(readFile(app + "b.lng"), "zeta.k=1\r\nSorted=true\r\nalpha.k=2\r\nmid.k=3\r\n");
}

TEST_F(Language, aFileMarkedModifiedWhoseTextsDidNotChange_isNotWrittenAgain)
{
    const QString file = app + "a.lng";
    // Already sorted and with CR LF ends, so that saving unchanged texts would produce exactly
    // these bytes.
    writeFile(file, "alpha.k=1\r\nSorted=True\r\nzeta.k=2\r\n");
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    struct stat before {
    };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    TKelLanguageList &list = texts();
    EXPECT_EQ(list.GetText("alpha.missing"), "");
    list.GetLanguage(0)->AddLang("zeta.k", "3"); // has a value already
    ASSERT_TRUE(list.GetLanguage(0)->Modified);
    list.Clear();

    struct stat after {
    };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    // The inode would change if the file were replaced by a new one, the time if it were rewritten
    // in place. Equal contents alone would notice neither.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(QFileInfo(file).lastModified().toUTC(), old);
    EXPECT_EQ(readFile(file), "alpha.k=1\r\nSorted=True\r\nzeta.k=2\r\n");
}

// The lone CR ends come back as CR LF, while the letters keep their single bytes: the ř of the
// added text is written as F8.
TEST_F(Language, windows1250FileWithCrOnlyLineEnds_readsAndIsWrittenBackInItsEncoding)
{
    writeFile(app + "cz.lng", "keluglobal.a=P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD\rkeluglobal.b=dva\r");
    TKelLanguageList &list = texts();
    EXPECT_EQ(list.GetText("keluglobal.a"), QString::fromUtf8("Příliš žluťoučký"));
    EXPECT_EQ(list.GetText("keluglobal.b"), "dva");
    list.GetLanguage(0)->AddLang("keluglobal.c", QString::fromUtf8("tři"));
    list.Clear();
    EXPECT_EQ(readFile(app + "cz.lng"),
              QByteArray("keluglobal.a=P\xF8\xEDli\x9A "
                         "\x9Elu\x9Dou\xE8k\xFD\r\nkeluglobal.b=dva\r\nkeluglobal.c=t\xF8i\r\n"));
}

// A text Windows-1250 cannot hold, added to a Windows-1250 file, is not written as "?": the file
// is written so that it reads back with every letter, the Czech ones and the new one.
TEST_F(Language, windows1250FileGivenALetterItHasNot_readsBackWithEveryLetter)
{
    // ěščřžýáíé in Windows-1250
    writeFile(app + "cz.lng", "keluglobal.a=\xEC\x9A\xE8\xF8\x9E\xFD\xE1\xED\xE9\r\n");
    TKelLanguageList &list = texts();
    list.GetLanguage(0)->AddLang("keluglobal.b", QString::fromUtf8("→ Ж"));
    list.Clear();
    // Read through TStringList instead of comparing bytes, so the check depends on the letters and
    // not on which encoding was chosen.
    TStringList back;
    back.LoadFromFile(app + "cz.lng");
    EXPECT_EQ(back.Text(), QString::fromUtf8("keluglobal.a=ěščřžýáíé\r\nkeluglobal.b=→ Ж\r\n"));
}

TEST_F(Language, fileThatCannotBeWrittenBack_isReportedInTheLog_notThrown)
{
    const QString sub = app + "langs/";
    writeFile(sub + "x.lng", "keluobject.x=1\r\n");
    start();
    {
        // A list of its own in a block of its own: it is destroyed before the log is read, and the
        // service's list is not involved. Removing the folder after loading is what makes the
        // write fail.
        TKelLanguageList list;
        list.LoadAll(sub);
        ASSERT_EQ(list.Count(), 1);
        list.GetLanguage(0)->AddLang("keluobject.y", "2");
        QDir(sub).removeRecursively();
        EXPECT_NO_THROW(list.Clear());
    }
    EXPECT_TRUE(logText().contains("x.lng could not be written")) << logText().toStdString();
}

// Keys ignore case, so "A.B" meets the value stored under "a.b" and is dropped. An empty text sets
// Modified but creates no entry.
TEST_F(Language, AddLang_keepsANonEmptyValue_andAnEmptyValueOnlyMarksModified)
{
    TKelLanguage lang;
    lang.AddLang("a.b", "first");
    lang.AddLang("A.B", "second");
    EXPECT_EQ(lang.GetText("a.b"), "first");
    lang.Modified = false;
    lang.AddLang("c.d", "");
    EXPECT_TRUE(lang.Modified);
    EXPECT_EQ(lang.IndexOfName("c.d"), -1);
}

namespace
{

// A small form with one control of each kind that matters: a label with a tool tip, an edit
// holding user data, a button and a label without a name. TranslateForm comes last because the
// keys are built from the names of the form and its controls, and the design texts must be in
// place by then.
class TFrmTest : public TFrmLanguage
{
public:
    explicit TFrmTest(const QString &name)
    {
        setObjectName(name);
        setWindowTitle("Design caption");
        lName = new QLabel("Name:", this);
        lName->setObjectName("lName");
        lName->setToolTip("Who you are");
        eName = new QLineEdit("user data", this);
        eName->setObjectName("eName");
        bOk = new QPushButton("OK", this);
        bOk->setObjectName("bOk");
        new QLabel("unnamed", this);
        TranslateForm();
    }
    QLabel *lName;
    QLineEdit *eName;
    QPushButton *bOk;
};

} // namespace

TEST_F(Language, form_firstCreationCollectsDesignTexts_laterInstancesTakeTheFileTexts)
{
    ensureApplication();
    writeFile(app + "en.lng", "FrmTest.bOk.text=Yes\r\n");
    TKelLanguage *lang = texts().GetLanguage(0);

    // The file already has a text for bOk, so that one replaces "OK". The other design texts are
    // added to the list, except the content of the edit, which belongs to the user.
    std::unique_ptr<TFrmTest> first(new TFrmTest("FrmTest"));
    EXPECT_EQ(lang->GetText("FrmTest.Caption"), "Design caption");
    EXPECT_EQ(lang->GetText("FrmTest.lName.text"), "Name:");
    EXPECT_EQ(lang->GetText("FrmTest.lName.toolTip"), "Who you are");
    EXPECT_EQ(lang->IndexOfName("FrmTest.eName.text"), -1);
    EXPECT_EQ(first->bOk->text(), "Yes");
    EXPECT_EQ(first->windowTitle(), "Design caption");
    EXPECT_TRUE(lang->IsLoaded("FrmTest"));

    lang->SetValues("FrmTest.lName.text", "Jméno:");
    // "FrmTest_1" is a second instance of the same form: its texts are found under "FrmTest",
    // without the number.
    std::unique_ptr<TFrmTest> second(new TFrmTest("FrmTest_1"));
    EXPECT_EQ(second->lName->text(), "Jméno:");
    EXPECT_EQ(second->eName->text(), "user data");
}

// Neither start() nor texts() is called here, so TranslateForm runs before there is a language
// list and has to leave the form as it is.
TEST_F(Language, form_createdBeforeTheSettingsObject_keepsItsDesignTexts)
{
    ensureApplication();
    std::unique_ptr<TFrmTest> form(new TFrmTest("FrmTest"));
    EXPECT_EQ(form->windowTitle(), "Design caption");
    EXPECT_EQ(form->GetMainName(), "FrmTest");
}
