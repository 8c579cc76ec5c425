/*
 * Moves a wizard form through its pages and checks what it shows after the moves. SetUp gives the
 * form three pages and an OnCreateForm handler that records which page is built; the tests then
 * move by Go or by button clicks and compare captions, button states, control parents and that
 * record. Some tests install their own OnCreateForm, and then nothing is recorded. Handlers and
 * the dialog hook capture fixture members or locals of a test, so the order of destruction
 * matters.
 */
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "codes.h"
#include "kelfwizard.h"
#include "kelservicedoubles.h"
#include "kelservicetest.h"

namespace
{

// A control that reads the field it shows when it goes away, as bound editors do.
class BoundEdit : public QLineEdit
{
public:
    BoundEdit(QWidget *aParent, TMavField *aField, QString *aSeen)
        : QLineEdit(aParent), m_field(aField), m_seen(aSeen)
    {
    }
    // Both pointers are dereferenced here, so the field and the string must still exist when the
    // control is destroyed.
    ~BoundEdit() override { *m_seen = m_field->GetString(); }

private:
    TMavField *m_field;
    QString *m_seen;
};

} // namespace

class WizardForm : public KelServiceTest
{
protected:
    void SetUp() override
    {
        KelServiceTest::SetUp();
        ensureApplication();
        form = new TKelWizard(nullptr);
        // The finish test closes the form and then still queries it. With this attribute set, Qt
        // would delete the form after an accepted close, and TearDown would delete it a second
        // time.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        p1 = form->WizardList()->AddBlankItemPage("Source", "Source file", "Choose the file");
        p2 = form->WizardList()->AddBlankPage("Columns", "Columns", "");
        p3 = form->WizardList()->AddBlankPage("Target", "Target", "");
        form->OnCreateForm = [this](TKelPageWizard *aPage, QWidget *aPlace) {
            built << aPage->Name + (form->Loading ? "(loading)" : "");
            EXPECT_EQ(aPlace, form->pMain);
        };
        form->show();
    }
    void TearDown() override
    {
        // The hook of the save and load test refers to locals of a body that has ended by now, so
        // it is removed before anything can call it again.
        SetFileDialogHook(nullptr);
        delete form;
        KelServiceTest::TearDown();
    }
    bool nextShown() const
    {
        return form->bNext->isVisible() && form->actNext->isEnabled() && !form->bFinish->isVisible();
    }

    ServiceDoubles doubles;
    TKelWizard *form = nullptr;
    TKelPageWizard *p1 = nullptr;
    TKelPageWizard *p2 = nullptr;
    TKelPageWizard *p3 = nullptr;
    QStringList built;
};

TEST_F(WizardForm, buttons_walkThePages_andFinishEndsOnTheLast)
{
    form->Go(form->WizardList()->ActivePage());
    EXPECT_EQ(form->lCaption->text(), "Source file");
    EXPECT_EQ(form->lDesc->text(), "Choose the file");
    EXPECT_TRUE(nextShown());
    EXPECT_FALSE(form->actPrev->isEnabled());
    EXPECT_FALSE(form->bPrev->isEnabled());

    form->bNext->click();
    EXPECT_EQ(form->WizardList()->ActivePage(), p2);
    EXPECT_TRUE(form->bPrev->isEnabled());
    form->bNext->click();
    EXPECT_EQ(form->lCaption->text(), "Target");
    EXPECT_TRUE(form->bFinish->isVisible());
    EXPECT_FALSE(form->bNext->isVisible());
    EXPECT_FALSE(form->actNext->isEnabled());
    form->actNextExecute(); // no next page: stays
    EXPECT_EQ(form->WizardList()->ActivePage(), p3);

    form->bPrev->click();
    EXPECT_EQ(form->WizardList()->ActivePage(), p2);
    // Go, two steps forward and one back make four builds. The call on the last page left no
    // entry, so staying does not build the page again.
    EXPECT_EQ(built, QStringList({"Source", "Columns", "Target", "Columns"}));

    form->bNext->click();
    TKelPageWizard *finished = nullptr;
    form->OnFinished = [&](TKelPageWizard *aPage) { finished = aPage; };
    form->bFinish->click();
    EXPECT_EQ(finished, p3);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WizardForm, pageChangeOfTheForm_mayRedirect_andNextHandlersMaySkip)
{
    // The handler receives the target page by reference. Next from p1 would lead to p2; writing p3
    // into it skips that page.
    p1->OnNextPage = [this](TKelPageWizard *, TKelPageWizard *&aNew) { aNew = p3; };
    form->Go(p1);
    form->bNext->click();
    EXPECT_EQ(form->WizardList()->ActivePage(), p3);
    form->OnChangePage = [this](TKelPageWizard *aOld, TKelPageWizard *&aNew) {
        EXPECT_EQ(aOld, p3);
        aNew = p1;
    };
    form->bPrev->click();
    EXPECT_EQ(form->WizardList()->ActivePage(), p1);
    EXPECT_EQ(form->lCaption->text(), "Source file");
}

TEST_F(WizardForm, controls_arePlacedByPosition_andParkedWhenThePageChanges)
{
    QPointer<QLineEdit> edit;
    auto sized = [](int aHeight) {
        return [aHeight](QWidget *aOwner) -> QWidget * {
            auto *e = new QLineEdit(aOwner);
            e->setFixedHeight(aHeight);
            return e;
        };
    };
    // The first build of p1 creates the edit; later builds put the same edit back beside a new
    // label. The second control is made anew each time, and other pages stay empty.
    form->OnCreateForm = [&](TKelPageWizard *aPage, QWidget *) {
        if (aPage != p1)
            return;
        if (!edit) {
            edit = static_cast<QLineEdit *>(form->AddLabeledControlClass("File:", sized(21)));
        } else {
            form->AddLabel("File:");
            form->AddControl(edit);
        }
        form->AddControlClass(sized(30));
    };
    form->Go(p1);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->parentWidget(), form->pMain);
    // The label is 80 wide from x 0 and a gap of 4 follows, so the edit starts at 84.
    EXPECT_EQ(edit->pos(), QPoint(84, 5));
    // Placing starts at 5 and adds each height plus a gap of 4: the second control has its top at
    // 5 + 21 + 4 = 30, and the next free top is 30 + 30 + 4 = 64.
    EXPECT_EQ(form->NextTop, 5 + 21 + 4 + 30 + 4);
    auto *label = form->pMain->findChild<QLabel *>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry().topLeft(), QPoint(0, 5));
    EXPECT_EQ(label->width(), 80);
    EXPECT_TRUE(label->alignment() & Qt::AlignRight);

    form->Go(p2);
    ASSERT_TRUE(edit); // kept, not freed
    EXPECT_EQ(edit->parentWidget(), form->Parking());
    EXPECT_FALSE(edit->isWindow());
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(form->pMain->findChildren<QWidget *>().isEmpty());
    EXPECT_EQ(form->NextTop, 5);

    form->Go(p1); // the page builder places the kept control again
    EXPECT_EQ(edit->parentWidget(), form->pMain);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->pos(), QPoint(84, 5));

    form->ClearOnGo = false;
    // p2 adds no controls, so an equal count after the move means that those of p1 stayed in
    // place.
    const int placed = form->pMain->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size();
    form->Go(p2);
    EXPECT_EQ(form->pMain->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), placed);
}

TEST_F(WizardForm, saveAndLoad_throughTheFileDialogs_showTheActivePageWhileLoading)
{
    auto *item = static_cast<TKelItemObject *>(p1->Data());
    item->Fields->AddField("file", kft_string, "/data/in.csv");
    QList<TFileDialogRequest> requests;
    // The hook reads this variable by reference, so assigning it before a click chooses that
    // dialog's answer. The name has no extension here; the saved file gets ".wiz".
    QString answer = app + "saved";
    SetFileDialogHook([&](const TFileDialogRequest &r) {
        requests << r;
        return answer;
    });
    form->Go(p1);
    form->BitBtn1->click();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].kind, TFileDialogRequest::SaveFile);
    EXPECT_EQ(requests[0].filter, "Wizards (*.wiz)|*.wiz");
    EXPECT_TRUE(requests[0].promptOverwrite);
    EXPECT_TRUE(QFileInfo::exists(app + "saved.wiz"));

    // Without this change the check after the load would pass even if nothing had been read.
    item->GetFBN("file")->SetString("changed");
    answer = app + "saved.wiz";
    built.clear();
    form->BitBtn2->click();
    EXPECT_EQ(requests.last().kind, TFileDialogRequest::OpenFile);
    EXPECT_EQ(item->GetFBN("file")->GetString(), "/data/in.csv");
    EXPECT_EQ(built, QStringList({"Source(loading)"}));
    EXPECT_FALSE(form->Loading);

    answer.clear(); // cancelled
    form->BitBtn2->click();
    EXPECT_EQ(built.size(), 1);
}

TEST_F(WizardForm, pageControlsGoBeforeTheWizard)
{
    auto *item = static_cast<TKelItemObject *>(p1->Data());
    TMavField *file = item->Fields->AddField("file", kft_string, "in.csv");
    QString seen;
    form->OnCreateForm = [&](TKelPageWizard *, QWidget *aPlace) {
        form->AddControl(new BoundEdit(aPlace, file, &seen));
    };
    form->Go(p1);
    form->Go(p2);
    form->Go(p1);
    EXPECT_TRUE(seen.isEmpty()); // parked, not freed
    // Deleted here and not in TearDown because seen is a local that the edits write to as they go.
    // They also read a field of the page's data, so they must be destroyed while that data still
    // exists.
    delete form;
    form = nullptr;
    EXPECT_EQ(seen, "in.csv");
}

TEST_F(WizardForm, anotherWizard_replacesTheFirst_andIsRoutedToTheForm)
{
    auto *next = new TKelSimpleWizard(nullptr);
    form->SetWizardList(next);
    EXPECT_EQ(form->WizardList(), next);
    TKelPageWizard *only = next->AddBlankPage("Only", "Only", "");
    // The page is activated on the wizard itself, not through Go, so the caption shows that the
    // form follows the new wizard.
    next->SetActivePage(only);
    EXPECT_EQ(form->lCaption->text(), "Only");
    form->SetWizardList(next); // the same one stays
    EXPECT_EQ(form->WizardList(), next);
}
