// The Word folder of the connections list, with kelLite and kelOffice loaded as the program
// loads them: forms made from rows, templates filled from selected rows and forms read back,
// each checked in the documents written and in the list.
#include <QDir>

#include "kelaoffice.h"
#include "keldialoganswers.h"
#include "kelofficetypes.h"
#include "litefixture.h"
#include "officedoc.h"
#include "officefixture.h"
#include "zqword97.h"

using namespace officetest;

namespace
{

// A template with the text fields CONAME (empty) and Notes (holding a text) and a check box.
QByteArray templateBytes()
{
    // One form field as a chain of runs: begin with the field's name, the FORMTEXT instruction,
    // separate, the result text, end. %1 takes the name and %2 the result, so CONAME gets an empty
    // result and Notes gets "keep me".
    const std::string field =
        R"(<w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="%1"/><w:textInput/>)"
        R"(</w:ffData></w:fldChar></w:r><w:r><w:instrText xml:space="preserve"> FORMTEXT </w:instrText></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>%2</w:t></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)";
    auto text = [&](const char *aName, const char *aValue) {
        // Both markers are filled in one call, so a "%2" inside the name would not be taken for a
        // marker.
        return QString::fromStdString(field).arg(QLatin1String(aName), QLatin1String(aValue)).toStdString();
    };
    Parts parts = docxParts("<w:p><w:r><w:t xml:space=\"preserve\">Connection: </w:t></w:r>" +
                            text("CONAME", "") + "</w:p><w:p>" + text("Notes", "keep me") + "</w:p>");
    // The content type tells a template from a document, so part 0 is replaced by one that
    // declares the template type, to match the .dotx name the bytes are saved under.
    parts[0].second =
        contentTypes("application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml");
    return zipBytes(parts);
}

// Fixture with three connection rows and the Word command list of the root list. A test queues a
// file in answers.files, selects rows, calls a command through office and then looks at
// answers.urls, the message codes and the rows of root.
class OfficeActions : public LiteTest
{
protected:
    void SetUp() override
    {
        LiteTest::SetUp();
        // The library goes in before start(), so its registration is already done when the program
        // comes up.
        ASSERT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelOffice.so")));
        ASSERT_NE(start(), nullptr);
        Properties->SetSetting(QStringLiteral("temporaly_directory"), app + QStringLiteral("Temp/"));
        // Tests count on from these three rows: an added one makes root->Count() 4 and sits at
        // index 3.
        first = addConnection("first", "NATIVE-SQLITE", "/data/first.sqlite");
        second = addConnection("second", "NATIVE-SQLITE", "/data/second.sqlite");
        third = addConnection("third", "NATIVE-SQLITE", "/data/third.sqlite");
        stock.Data = root;
        stock.CreateActions();
        // The Word list is found by its type, not by a position that other actions could shift.
        for (int i = 0; i < stock.Count(); ++i)
            if (auto *list = dynamic_cast<TKelAOfficeList *>(stock.GetAction(i)))
                office = list;
        ASSERT_NE(office, nullptr);
    }
    // The rows the next command applies to.
    void select(std::initializer_list<TKelItemObject *> aItems)
    {
        stock.ClearItems();
        for (TKelItemObject *item : aItems)
            stock.AddObject(item);
    }
    // The documents handed to the desktop, read back.
    std::vector<std::unique_ptr<office::WordDocument>> shown()
    {
        std::vector<std::unique_ptr<office::WordDocument>> docs;
        for (const QUrl &url : answers.urls) {
            // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
            // returns a value.
            EXPECT_TRUE(url.toLocalFile().startsWith(app + QStringLiteral("Temp/word-")))
                << url.toString().toStdString();
            docs.push_back(office::WordDocument::Open(url.toLocalFile()));
        }
        return docs;
    }

    ScopedDialogAnswers answers;
    TKelActionStock stock;
    TKelAOfficeList *office = nullptr;
    TKelItemObject *first = nullptr, *second = nullptr, *third = nullptr;
};

} // namespace

TEST_F(OfficeActions, EveryListGetsTheWordFolderAndTheTypeCarriesNothing)
{
    QStringList captions;
    for (int i = 0; i < office->Actions->Count(); ++i) {
        TTbAction *a = office->Actions->GetItem(i);
        // Two spaces mark an action that has a parent, so the flat list of captions also checks
        // the nesting under "Word".
        captions << (a->Parent ? QStringLiteral("  ") : QString()) + a->Caption;
        EXPECT_TRUE(a->State.Contains(stItem));
        EXPECT_EQ(a->ShortCut, 0);
    }
    EXPECT_EQ(captions,
              (QStringList{"Word", "  Create Word form", "  Fill Word template", "  Add form to DB"}));
    TKelTAOfficeList factory;
    EXPECT_TRUE(factory.CanCreateTo(root));
    EXPECT_FALSE(factory.CanCreateTo(first));
    TKelLibrary *lib = LibraryList->GetLibByName(QStringLiteral("kelOffice.so"));
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(lib->MethodCount(), 1);
    EXPECT_EQ(lib->GetMethod(0)->Name, QStringLiteral("office"));
    EXPECT_EQ(lib->GetMethod(0)->TypeObject, KelOfficeType::Office);
    TKelListObject anything(nullptr);
    // Even an object carrying the factory's own type number, 948, gets no behaviour.
    anything.TypeObject = KelOfficeType::Office;
    EXPECT_EQ(lib->GetMethod(0)->CreateCommon(&anything), nullptr);
}

TEST_F(OfficeActions, AFormOfTheCurrentRowHasOneLabelledFieldPerField)
{
    select({second});
    office->CreateWordForm(nullptr);
    auto docs = shown();
    ASSERT_EQ(docs.size(), 1u);
    office::WordDocument &doc = *docs[0];
    ASSERT_EQ(doc.FieldCount(), second->Fields->Count());
    QStringList lines;
    for (int i = 0; i < second->Fields->Count(); ++i) {
        const QString name = second->Fields->GetField(i)->Name();
        // Form fields count from 1 and row fields from 0, hence i + 1.
        EXPECT_EQ(doc.FieldName(i + 1), name);
        EXPECT_EQ(doc.FieldType(i + 1), office::FieldKind::Text);
        lines << name + QStringLiteral(": ") + QString(5, QChar(0x2002)); // an empty field as Word shows it
    }
    // The en spaces in the text are a placeholder; the stored result is empty. The form takes its
    // field names from the row, not the row's values.
    EXPECT_EQ(doc.FieldResult(2), QString());
    EXPECT_TRUE(lines.contains(QStringLiteral("coname: ") + QString(5, QChar(0x2002))));
    // \r separates paragraphs, so the closing one means an empty paragraph after the last field.
    // The dump below therefore counts one paragraph more than there are lines.
    EXPECT_EQ(doc.Text(), lines.join(u'\r') + u'\r');
    EXPECT_EQ(
        pythonDocx(QString::fromLatin1(docxDump), answers.urls[0].toLocalFile()).count(QStringLiteral("P:")),
        lines.size() + 1);

    // Without a current row: a warning, no document.
    answers.urls.clear();
    select({});
    office->CreateWordForm(nullptr);
    // The row is checked before the template is asked for, which is why fileRequests stays empty
    // as well.
    office->CreateSendToWordForm(nullptr);
    EXPECT_TRUE(answers.urls.isEmpty());
    EXPECT_TRUE(answers.fileRequests.isEmpty());
    EXPECT_EQ(codes, (QStringList{"Office.RowIsnotexists", "Office.RowIsnotexists"}));
    EXPECT_EQ(error.Raise, (TSetKelRaiseType{ttWarning}));
}

TEST_F(OfficeActions, ATemplateFilledFromThreeRowsGivesThreeDocuments)
{
    // Kept for the byte comparison after the run: filling must leave the template file as it was.
    const QByteArray original = templateBytes();
    writeFile(app + QStringLiteral("order.dotx"), original);
    answers.files.push_back(app + QStringLiteral("order.dotx"));
    select({first, second, third});
    office->CreateSendToWordForm(nullptr);
    // One question for the template serves all three rows.
    ASSERT_EQ(answers.fileRequests.size(), 1);
    EXPECT_EQ(answers.fileRequests[0].filter,
              QStringLiteral("*.dotx *.dot *.docx *.doc|*.dotx;*.dot;*.docx;*.doc"));
    auto docs = shown();
    ASSERT_EQ(docs.size(), 3u);
    const char *names[] = {"first", "second", "third"};
    for (size_t i = 0; i < 3; ++i) {
        // CONAME in the template meets the row's coname, so names match without regard to case,
        // and the documents come in the order of the selection.
        EXPECT_EQ(docs[i]->FieldResult(1), QLatin1String(names[i]));
        EXPECT_EQ(docs[i]->FieldResult(2), QStringLiteral("keep me")); // no field "notes" in a connection
        EXPECT_EQ(docs[i]->Text(), QStringLiteral("Connection: %1\rkeep me").arg(QLatin1String(names[i])));
    }
    EXPECT_EQ(readFile(app + QStringLiteral("order.dotx")), original);

    // A cancelled dialog ends the command without a word.
    answers.urls.clear();
    // No further file was queued, and the dialog then answers as if it had been cancelled.
    office->CreateSendToWordForm(nullptr);
    EXPECT_TRUE(answers.urls.isEmpty());
    EXPECT_TRUE(codes.isEmpty());
}

TEST_F(OfficeActions, AFilledFormAddsOneRowHoweverManyAreSelected)
{
    office::WordDocument form;
    // CONAME and ALIAS must find the fields coname and alias in spite of their case, and Unknown,
    // which no connection has, must be passed over without an error.
    for (const char *name : {"CONAME", "ALIAS", "Unknown", "dialect"}) {
        form.AddFormField(office::FieldKind::Text, QLatin1String(name));
        form.AppendText(QStringLiteral("\r\n"));
    }
    form.SetFieldResult(1, QStringLiteral("from form"));
    form.SetFieldResult(2, QStringLiteral("db.example"));
    form.SetFieldResult(3, QStringLiteral("ignored"));
    // A row without a dialect is refused by its behaviour, so the form has to bring one for the
    // insert to succeed.
    form.SetFieldResult(4, QStringLiteral("SQLite"));
    form.SaveAs(app + QStringLiteral("filled.docx"));
    answers.files.push_back(app + QStringLiteral("filled.docx"));
    select({first, second});
    office->AddFormToDb(nullptr);
    EXPECT_EQ(answers.fileRequests[0].filter, QStringLiteral("*.docx *.doc|*.docx;*.doc"));
    // Two rows are selected, yet the count goes from 3 to 4 and not to 5: the selection does not
    // multiply the form.
    ASSERT_EQ(root->Count(), 4) << texts.join(u'\n').toStdString();
    TKelItemObject *added = root->GetItem(3);
    EXPECT_EQ(added->GetFBN("coname")->GetValue(), QStringLiteral("from form"));
    EXPECT_EQ(added->GetFBN("alias")->GetValue(), QStringLiteral("db.example"));
    EXPECT_EQ(added->TypeObject, 102);
    EXPECT_TRUE(answers.urls.isEmpty()); // the form is read, nothing is shown
}

TEST_F(OfficeActions, AFormTextTheRowCannotTakeAddsNothingAndNamesTheField)
{
    office::WordDocument form;
    form.AddFormField(office::FieldKind::Text, QStringLiteral("coname"));
    // coname comes first and can be taken, then conopn fails on "letters", so the error arrives
    // when the new row is already half filled. The checks below make sure that such a row does not
    // stay behind.
    form.AddFormField(office::FieldKind::Text, QStringLiteral("conopn"));
    form.SetFieldResult(1, QStringLiteral("half"));
    form.SetFieldResult(2, QStringLiteral("letters"));
    form.SaveAs(app + QStringLiteral("bad.docx"));
    answers.files.push_back(app + QStringLiteral("bad.docx"));
    select({first});
    try {
        office->AddFormToDb(nullptr);
        // Reached only when nothing was thrown; without this line the test would then pass in
        // silence.
        ADD_FAILURE() << "a number field took letters";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("conopn"))) << e.what();
    }
    EXPECT_EQ(root->Count(), 3);
    root->ClearDeleted();
    // Besides the count, the rows are searched for "half" itself, which would give away a
    // half-filled row left among them.
    for (int i = 0; i < root->Count(); ++i)
        EXPECT_NE(root->GetItem(i)->GetFBN("coname")->GetValue(), QStringLiteral("half"));

    // A row its behaviour refuses (no dialect) is told by the behaviour and not kept waiting.
    office::WordDocument noDialect;
    noDialect.AddFormField(office::FieldKind::Text, QStringLiteral("coname"));
    noDialect.SetFieldResult(1, QStringLiteral("refused"));
    noDialect.SaveAs(app + QStringLiteral("refused.docx"));
    answers.files.push_back(app + QStringLiteral("refused.docx"));
    // This refusal comes back as a message code and not as an exception, unlike the number field
    // above, so the call stands without a try.
    office->AddFormToDb(nullptr);
    EXPECT_EQ(root->Count(), 3);
    EXPECT_TRUE(codes.contains(QStringLiteral("dialect_name_selected"))) << codes.join(u' ').toStdString();

    // Not a Word file: a clear error naming it, and no row.
    writeFile(app + QStringLiteral("notes.docx"), "plain text");
    answers.files.push_back(app + QStringLiteral("notes.docx"));
    // The unreadable file is refused with the office layer's own error type, before a row is made
    // from it.
    EXPECT_THROW(office->AddFormToDb(nullptr), office::EOfficeError);
    EXPECT_EQ(root->Count(), 3);
}
