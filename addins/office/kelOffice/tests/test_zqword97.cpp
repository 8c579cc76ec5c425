// The Word wrapper as the add-in and scripts use it: documents handed to the user, saved, closed
// and mailed; fields set by name; tables by index; and the same through a script.
#include <QDir>

#include "keldialoganswers.h"
#include "keluprocesor.h"
#include "litefixture.h"
#include "officedoc.h"
#include "officefixture.h"
#include "zqword97.h"

using namespace officetest;

namespace
{

// Runs the Word wrapper against real files in a temporary folder, with dialogs, the desktop and
// the mail program replaced by recorders. SetUp points the temporary directory into the test's own
// folder, so the files left for the user can be counted and read back. Mail commands land in mails
// as one line each, and the former hook is kept both for TearDown and for the test that needs the
// real one. The script helper runs a macro and returns its output lines, which lets script tests
// compare a whole run with a list.
class WordWrapper : public LiteTest
{
protected:
    void SetUp() override
    {
        LiteTest::SetUp();
        ASSERT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelOffice.so")));
        ASSERT_NE(start(), nullptr);
        temp = app + QStringLiteral("Temp/");
        // The wrapper reads this setting each time it writes a temporary file, so it can be set
        // after start().
        Properties->SetSetting(QStringLiteral("temporaly_directory"), temp);
        mailHook = WordMailHook;
        WordMailHook = [this](const QString &aProgram, const QStringList &aArguments) {
            mails << aProgram + u' ' + aArguments.join(u' ');
        };
    }
    void TearDown() override
    {
        // The hook is global and its lambda holds this fixture, so it must be replaced before the
        // fixture goes away.
        WordMailHook = mailHook;
        LiteTest::TearDown();
    }
    QStringList tempFiles() const { return QDir(temp).entryList(QDir::Files); }
    // Runs a script and gives the lines it wrote; "FAILED: <error>" when it fails.
    QStringList script(const QString &aBody)
    {
        auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
        macro->GetSource()->SetText(aBody);
        TKelProcesor *procesor = macro->GetProcesor();
        QStringList lines;
        // Hooked up before Execute(), since the lines are caught while the script runs.
        procesor->OnOutPutLine = [&lines](const QString &aTxt) { lines << aTxt; };
        if (!macro->Execute() || !macro->GetProcesor()->Compiled) // a compile error answers True
            lines << QStringLiteral("FAILED: ") + texts.join(u' ');
        return lines;
    }

    ScopedDialogAnswers answers;
    QString temp;
    QStringList mails;
    std::function<void(const QString &, const QStringList &)> mailHook;
};

} // namespace

TEST_F(WordWrapper, DocumentsWordWouldLeaveOpenAreHandedToTheUser)
{
    {
        TFileWord word;
        EXPECT_EQ(word.WA, nullptr);
        // Opening only makes the empty application object, so that WA is no longer null; no
        // document comes with it.
        word.WordOpen();
        EXPECT_NE(word.WA, nullptr); // nothing is started
        word.DocumentNew();
        word.AddText(QStringLiteral("first"));
        // A document is still bound, so binding the next one first writes it to a temporary file
        // and passes that to the desktop: one URL now.
        word.DocumentNew(); // the first one goes to the user
        ASSERT_EQ(answers.urls.size(), 1);
        EXPECT_EQ(office::WordDocument::Open(answers.urls[0].toLocalFile())->Text(), QStringLiteral("first"));
        word.AddText(QStringLiteral("second, never saved"));
    } // freed with a document never saved: discarded, as Word's quit without saving
    // Still one URL and one temporary file, both from the first document: the destructor drops the
    // second without showing it.
    EXPECT_EQ(answers.urls.size(), 1);
    EXPECT_EQ(tempFiles().size(), 1);

    // Nothing opens documents here: the message names the file.
    OpenUrlHook = [](const QUrl &) { return false; };
    TFileWord word;
    word.DocumentNew();
    const QString file = word.ShowDocument();
    // The document is released before the desktop is asked, so it is gone from the wrapper even
    // though nothing opened it.
    EXPECT_EQ(word.WD, nullptr);
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_TRUE(answers.messages[0].contains(file)) << answers.messages[0].toStdString();
    // The file has to stay, since the message and the log refer the user to it.
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(logText().contains(QStringLiteral("Word document ") + file));
}

TEST_F(WordWrapper, SavingAndClosingFollowWord)
{
    TFileWord word;
    word.SetWordDir(app + QStringLiteral("forms"));
    // The getter adds the missing slash, so a directory can be set with or without one.
    EXPECT_EQ(word.GetWordDir(), app + QStringLiteral("forms/"));
    QDir().mkpath(app + QStringLiteral("forms"));
    word.DocumentNew();
    word.AddText(QStringLiteral("kept"));
    // The relative name is joined to the word directory, giving forms/out.doc; the full path is
    // also remembered for a later close.
    word.DocumentSave(QStringLiteral("out.doc")); // a Word 97 file, made by LibreOffice
    EXPECT_EQ(office::WordDocument::Open(app + QStringLiteral("forms/out.doc"))->Text(),
              QStringLiteral("kept"));
    word.AddText(QStringLiteral(" more"));
    word.DocumentClose(true); // saved before: saved again under that name, no question
    EXPECT_TRUE(answers.fileRequests.isEmpty());
    EXPECT_EQ(office::WordDocument::Open(app + QStringLiteral("forms/out.doc"))->Text(),
              QStringLiteral("kept more"));
    EXPECT_EQ(word.WD, nullptr);

    // A document never saved asks for a name; cancelling keeps it bound and says so.
    word.SetWordDir(QString());
    EXPECT_EQ(word.GetWordDir(), QString());
    word.DocumentNew();
    // No file name is queued, so the save dialog gives an empty one and the close throws before
    // the document is released.
    EXPECT_THROW(word.DocumentClose(true), office::EOfficeError);
    EXPECT_NE(word.WD, nullptr);
    answers.files.push_back(app + QStringLiteral("named.docx"));
    word.DocumentClose(true);
    EXPECT_TRUE(QFileInfo::exists(app + QStringLiteral("named.docx")));
    word.DocumentNew();
    // Closing without saving drops the document; unlike DocumentNew() on a bound document, it does
    // not hand it to the user, as the two checks below confirm.
    word.DocumentClose(false);
    EXPECT_TRUE(answers.urls.isEmpty());
    EXPECT_TRUE(tempFiles().isEmpty());
    EXPECT_THROW(word.AddText(QStringLiteral("x")), office::EOfficeError); // no document
}

TEST_F(WordWrapper, FieldsAreSetByNameAndFailuresGoToOnError)
{
    TAdvFileWord word;
    QStringList failed;
    word.OnError = [&](TFileWord *, QString aField) { failed << aField; };
    // With no document bound the failure still goes to OnError and not to the caller, so "nodoc"
    // heads the list of failed fields.
    word.SetField(QStringLiteral("nodoc"), QStringLiteral("x"));
    word.DocumentNew();
    word.Execute(); // no OnField: nothing read or written
    int calls = 0;
    word.OnField = [&](TFileWord *, QString, QString &) { ++calls; };
    // The document exists but has no fields, so the loop from 1 to 0 does not run.
    word.Execute(); // no fields: never called
    EXPECT_EQ(calls, 0);
    word.AddFormFieldInput(QStringLiteral("Host"));
    word.AddFormFieldCheckBox(QStringLiteral("Active"));
    word.AddFormFieldComboBox(QStringLiteral("Kind"), {QStringLiteral("a"), QStringLiteral("b")});
    word.SetField(QStringLiteral("HOST"), QStringLiteral("db.example"));
    word.SetField(QStringLiteral("active"), QStringLiteral("1"));
    // "c" is not among the entries a and b, so the value is refused, the field keeps its first
    // entry and OnError gets the name as the caller wrote it.
    word.SetField(QStringLiteral("kind"), QStringLiteral("c"));
    word.SetField(QStringLiteral("missing"), QStringLiteral("x"));
    EXPECT_EQ(failed, (QStringList{"nodoc", "kind", "missing"}));
    QStringList seen;
    // aValue is a reference: what the handler leaves in it is written back when it differs from
    // the old value. Here that happens for Kind alone.
    word.OnField = [&](TFileWord *, QString aName, QString &aValue) {
        seen << aName + u'=' + aValue;
        if (aName == QLatin1String("Kind"))
            aValue = QStringLiteral("b");
    };
    word.Execute();
    // The list shows the values from before the handler's change, in document order, so Kind is
    // still "a" here and turns into "b" only in the check that follows.
    EXPECT_EQ(seen, (QStringList{"Host=db.example", "Active=1", "Kind=a"}));
    EXPECT_EQ(word.Document().FieldResult(3), QStringLiteral("b"));
    word.LockDocument(ptFormFields);
    word.DocumentSave(app + QStringLiteral("locked.docx"));
    // Reads the saved package itself, because the protection is a setting in word/settings.xml and
    // not part of the text.
    EXPECT_NE(unzip(readFile(app + QStringLiteral("locked.docx")))
                  .at("word/settings.xml")
                  .find(R"(w:edit="forms")"),
              std::string::npos);
}

TEST_F(WordWrapper, MailGoesToTheMailProgramWithTheDocumentAttached)
{
    TFileWord word;
    word.DocumentNew();
    word.SendMail(QStringLiteral("ops@example.com"));
    ASSERT_EQ(mails.size(), 1);
    // The recorder joined the command with spaces, so the split gives program, option, file and
    // address as long as the temporary path has no space in it.
    const QStringList parts = mails[0].split(u' ');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], QStringLiteral("xdg-email"));
    EXPECT_EQ(parts[1], QStringLiteral("--attach"));
    EXPECT_TRUE(QFileInfo::exists(parts[2]) && parts[2].startsWith(temp));
    EXPECT_EQ(parts[3], QStringLiteral("ops@example.com"));
    // Mailing saves a copy under a temporary name and leaves the document with the wrapper, so
    // editing can go on.
    EXPECT_NE(word.WD, nullptr); // the document stays bound
    // An address that begins with a hyphen would reach the mail program as an option, so it is
    // refused before the hook is called and the count of mails stays at 1.
    EXPECT_THROW(word.SendMail(QStringLiteral("--utf8")), office::EOfficeError);
    EXPECT_EQ(mails.size(), 1);

    // Without xdg-email: a clear error naming the package.
    WordMailHook = mailHook;
    const QByteArray path = qgetenv("PATH");
    // The search for xdg-email goes through PATH, so a PATH holding just the test folder makes it
    // come up empty.
    qputenv("PATH", QFile::encodeName(app));
    try {
        word.SendMail(QStringLiteral("ops@example.com"));
        ADD_FAILURE() << "mailed without xdg-email";
    } catch (const office::EOfficeError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("xdg-utils"))) << e.Message().toStdString();
    }
    // PATH belongs to the whole process, so it is restored for the tests that follow.
    qputenv("PATH", path);
}

TEST_F(WordWrapper, TablesAreReachedByIndexOnce)
{
    const std::string table =
        R"(<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc>)"
        R"(<w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>)";
    writeFile(app + QStringLiteral("table.docx"), zipBytes(docxParts(table)));
    TFileWord word;
    word.DocumentOpen(app + QStringLiteral("table.docx"));
    EXPECT_EQ(word.Tables->TableCount(), 1);
    TWordTable *t = word.Tables->GetTable(1);
    // The second request returns the wrapper made by the first. Count() is the number of wrappers
    // made so far, TableCount() the number of tables in the document.
    EXPECT_EQ(word.Tables->GetTable(1), t);
    EXPECT_EQ(word.Tables->Count(), 1);
    // Indexes run from 1 to the document's table count, here 1, so 2 is refused and no wrapper is
    // made for it.
    EXPECT_THROW(word.Tables->GetTable(2), office::EOfficeError);
    t->AddRow();
    t->SetCellValue(2, 1, QStringLiteral("c"));
    EXPECT_EQ(t->RowCount(), 2);
    EXPECT_EQ(t->ColumnCount(), 2);
    // A cell's text comes with Word's end-of-cell mark, \r\a, after the content, though it was set
    // without it.
    EXPECT_EQ(t->GetCellValue(2, 1), QStringLiteral("c\r\a"));
    t->SetCellVisible(1, 2, false);
    EXPECT_FALSE(t->GetCellVisible(1, 2));
    // Row 2 moves up when row 1 goes, so the cell holding "c" is now found at (1, 1).
    t->DeleteRow(1);
    EXPECT_EQ(t->GetCellValue(1, 1), QStringLiteral("c\r\a"));
    // From here t is dangling: binding a new document destroys the table wrappers of the old one.
    word.DocumentNew(); // a new document forgets the old one's tables
    EXPECT_EQ(word.Tables->Count(), 0);
    EXPECT_EQ(word.Tables->TableCount(), 0);
}

TEST_F(WordWrapper, PackagesAreLimitedInTotalByTheSetting)
{
    // Two parts of 700 KB, each far below the part limit.
    Parts parts = docxParts("<w:p/>");
    // 700 * 1024 is 716800 bytes, so the two parts come to 1433600, more than the 1048576 bytes of
    // a 1 MB total.
    parts.push_back({"word/media/a.bin", std::string(700 * 1024, 'a')});
    parts.push_back({"word/media/b.bin", std::string(700 * 1024, 'b')});
    writeFile(app + QStringLiteral("big.docx"), zipBytes(parts));
    TFileWord word;
    // Opens under the total limit in force before the change, which shows that the package itself
    // is readable.
    word.DocumentOpen(app + QStringLiteral("big.docx"));
    // The limits are read anew for each document, so the changed setting counts for the next open
    // of the same wrapper.
    Properties->SetSetting(QStringLiteral("word_max_total_mb"), QStringLiteral("1"));
    try {
        word.DocumentOpen(app + QStringLiteral("big.docx"));
        ADD_FAILURE() << "a package over the setting opened";
    } catch (const office::EOfficeError &e) {
        EXPECT_TRUE(
            e.Message().contains(QStringLiteral("the parts of the package come to more than 1048576 bytes")))
            << e.Message().toStdString();
    }
}

// A new document saved as a Word 97 file gives LibreOffice the setting's time, as an opened one
// does: a converter that never ends is stopped after it.
TEST_F(WordWrapper, ANewDocumentsConversion_isLimitedByTheSetting)
{
    const QString bin = app + QStringLiteral("hang/");
    QDir().mkpath(bin);
    // exec puts sleep in the place of the shell, so stopping the converter's process stops the
    // sleep too. The full path to sleep is needed because PATH will hold only this folder.
    writeFile(bin + QStringLiteral("soffice"), "#!/bin/sh\nexec /bin/sleep 600\n");
    QFile::setPermissions(bin + QStringLiteral("soffice"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin));
    // Set before DocumentNew(), because a new document is given its limits when it is made and not
    // when it is saved.
    Properties->SetSetting(QStringLiteral("word_convert_seconds"), QStringLiteral("1"));
    TFileWord word;
    word.DocumentNew();
    word.AddText(QStringLiteral("made here"));
    // Stays in place if the save goes through, so the failed check then says what happened.
    QString failure = QStringLiteral("<saved>");
    try {
        word.DocumentSave(app + QStringLiteral("new.doc"));
    } catch (const office::EOfficeError &e) {
        failure = e.Message();
    }
    // PATH is restored ahead of the checks, so they run in the normal environment whatever they
    // find.
    qputenv("PATH", path);
    EXPECT_TRUE(failure.contains(QStringLiteral("did not finish the conversion within 1 s")))
        << failure.toStdString();
    EXPECT_FALSE(QFile::exists(app + QStringLiteral("new.doc")));
}

TEST_F(WordWrapper, ScriptsMakeFillAndReadDocuments)
{
    writeFile(app + QStringLiteral("t.docx"),
              zipBytes(docxParts(
                  R"(<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>cell</w:t>)"
                  R"(</w:r></w:p></w:tc></w:tr></w:tbl><w:p/>)")));
    // Each %1 in the script becomes the test folder, which ends in a slash, so '%1s.docx' is a
    // full path. W saves through its word directory, while A opens by full path with no directory
    // set.
    const QString body = QStringLiteral(R"(
var W: TFileWord; A: TAdvFileWord; L: TStringList; S: String;
procedure Fill(Sender: TFileWord; AName: String; AValue: String);
begin
  Writeln('field ' + AName + '=' + AValue);
end;
procedure Missing(Sender: TFileWord; AField: String);
begin
  Writeln('error ' + AField);
end;
begin
  W := TFileWord.Create;
  if W.WA = nil then Writeln('no application');
  W.WordOpen;
  if (W.WA <> nil) and (W.WD = nil) then Writeln('application, no document');
  W.DocumentNew;
  if W.WD <> nil then Writeln('document');
  W.AddText('Host: ');
  W.AddFormFieldInput('HOST');
  W.AddText(#13#10);
  W.AddFormFieldCheckBox('Active');
  L := TStringList.Create;
  L.Add('one'); L.Add('two');
  W.AddFormFieldComboBox('Kind', L);
  W.OnError := @Missing;
  W.SetField('host', 'db.example');
  W.SetField('nothing', 'x');
  W.LockDocument(ptFormFields);
  W.WordDir := '%1';
  Writeln(W.WordDir);
  W.DocumentSave('s.docx');
  W.WordClose;
  W.Free;
  A := TAdvFileWord.Create;
  A.OnField := @Fill;
  S := A.DocumentOpen('%1s.docx');
  A.Execute;
  A.DocumentOpen('%1t.docx');
  Writeln(IntToStr(A.Tables.TableCount) + ' ' + A.Tables.Table[1].CellValue[1, 1]);
  A.Tables.Table[1].AddRow;
  A.Tables.Table[1].CellValue[2, 1] := 'added';
  Writeln(IntToStr(A.Tables.Table[1].RowCount) + ' ' + IntToStr(A.Tables.Table[1].ColumnCount));
  Writeln(Copy(A.Tables.Table[1].CellValue[2, 1], 1, 5));
  A.DocumentClose(False);
  A.Free;
  L.Free;
end.
)")
                             .arg(app);
    const QStringList lines = script(body);
    // One entry for each Writeln in order. "error nothing" comes from the field the document
    // lacks, Active is 0 because it was never ticked, and Kind is the first entry added. The row
    // count 2 follows AddRow on a table of one row.
    EXPECT_EQ(lines, (QStringList{"no application", "application, no document", "document", "error nothing",
                                  app, "field HOST=db.example", "field Active=0", "field Kind=one",
                                  "1 cell\r\a", "2 1", "added"}));
    auto saved = office::WordDocument::Open(app + QStringLiteral("s.docx"));
    // The check box and the drop-down add nothing to the text, and #13#10 counts as one paragraph
    // end.
    EXPECT_EQ(saved->Text(), QStringLiteral("Host: db.example\r"));
    EXPECT_EQ(saved->FieldCount(), 3);
    // The filled form, released by the next DocumentOpen, was left open for the user.
    ASSERT_EQ(answers.urls.size(), 1);
    // The other documents leave no URL: W closes after its save with WordClose, and t.docx is
    // closed with False.
    EXPECT_EQ(office::WordDocument::Open(answers.urls[0].toLocalFile())->FieldResult(1),
              QStringLiteral("db.example"));
}

// Lists and tables made on nil, on a wrapper or list freed since (gone for the script with it),
// tables of a document the wrapper forgot, and a protection past the last kind: each is a script
// error, never a crash.
TEST_F(WordWrapper, ScriptsGetErrorsFromListsAndTablesWithoutALiveOwner)
{
    writeFile(app + QStringLiteral("t.docx"),
              zipBytes(docxParts(R"(<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc><w:p><w:r>)"
                                 R"(<w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>)")));
    struct Case {
        const char *name;
        QString body; // runs with W a wrapper of t.docx
        QString error;
    };
    // Each body makes an object whose owner is missing or goes away and then uses it, or passes a
    // protection number outside the enumeration. The wording expected for the numbers differs from
    // the wrapper's own range error, so the script side must have refused them first.
    const QList<Case> cases{
        {"nil list", QStringLiteral("Writeln(IntToStr(TWordTableList.Create(nil).TableCount));"),
         QStringLiteral("belongs to no Word document")},
        {"nil table", QStringLiteral("Writeln(IntToStr(TWordTable.Create(nil).RowCount));"),
         QStringLiteral("belongs to no table list")},
        {"list of a freed wrapper",
         QStringLiteral("L := TWordTableList.Create(W); W.Free; Writeln(IntToStr(L.TableCount));"),
         QStringLiteral("The object of class TWORDTABLELIST has been freed")},
        {"table of a freed list",
         QStringLiteral("L := TWordTableList.Create(W); T := TWordTable.Create(L); L.Free;"
                        " Writeln(IntToStr(T.RowCount));"),
         QStringLiteral("The object of class TWORDTABLE has been freed")},
        {"table of a freed wrapper",
         QStringLiteral("T := W.Tables.Table[1]; W.Free; Writeln(IntToStr(T.RowCount));"),
         QStringLiteral("has been freed")},
        {"table of a forgotten document",
         QStringLiteral("T := W.Tables.Table[1]; W.DocumentNew; Writeln(IntToStr(T.RowCount));"),
         QStringLiteral("has been freed")},
        {"protection past the last kind", QStringLiteral("W.LockDocument(TWordProtectType(9));"),
         QStringLiteral("9 is no value of TWordProtectType")},
        {"protection below the first kind", QStringLiteral("W.LockDocument(TWordProtectType(-1));"),
         QStringLiteral("-1 is no value of TWordProtectType")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // script() puts the collected messages into its FAILED line, so those of the previous case
        // have to go first.
        texts.clear();
        // %1 and %2 are replaced in one call, so a marker in the folder's name could not swallow
        // the body.
        const QStringList lines =
            script(QStringLiteral("var W: TFileWord; L: TWordTableList; T: TWordTable;\nbegin\n"
                                  "  W := TFileWord.Create; W.DocumentOpen('%1t.docx');\n  %2\nend.")
                       .arg(app, c.body));
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("FAILED: ")) && lines.join(u'|').contains(c.error))
            << lines.join(u'|').toStdString();
        // A lone 0 or 1 would be a count written by the script, a sign that the call on the
        // ownerless object had gone through.
        EXPECT_FALSE(lines.contains(QStringLiteral("0")) || lines.contains(QStringLiteral("1")));
    }
}
