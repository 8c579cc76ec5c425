/*
 * Checks what viewers and their hosts share: the view list that asks, refreshes and closes its
 * viewers, the single viewer with its callbacks and close rules, and the helpers for row texts,
 * confirmations, message boxes and modal forms. RecordingViewer writes the calls it gets into a
 * log, so the order of a walk can be compared as a list of strings. Answers come from hooks or
 * from a zero timer, and forms freed by a deferred delete need that event flushed by hand.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "kelfview.h"
#include "kelservicedoubles.h"
#include "kelservicetest.h"
#include "keluaction.h"

namespace
{

// A viewer that records what the host's protocol asks of it.
class RecordingViewer : public TKelFViewer
{
public:
    RecordingViewer(QWidget *aOwner, QString aName, QStringList *aLog, bool aMayClose = true)
        : TKelFViewer(aOwner), name(std::move(aName)), log(aLog), mayClose(aMayClose)
    {
    }
    void MyCloseForm() override
    {
        *log << "close:" + name;
        // The base version drops the data and stops the callbacks, so the override must still call
        // it.
        TKelFViewer::MyCloseForm();
    }
    void Refresh(TKelItemObject *aItem) override { *log << (aItem ? "refresh-item:" : "refresh:") + name; }
    bool HasClose() override
    {
        *log << "ask:" + name;
        return mayClose;
    }
    QString name;
    QStringList *log;
    bool mayClose;
};

void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class Viewer : public ::testing::Test
{
protected:
    void SetUp() override { ensureApplication(); }
    ServiceDoubles doubles;
    QStringList log;
};

} // namespace

TEST_F(Viewer, viewList_hasCloseAsksInOrderUntilTheFirstRefusal)
{
    TKelUViewList empty;
    // With no viewer to refuse, an empty list may close.
    EXPECT_TRUE(empty.HasClose());

    QWidget page;
    // page owns the viewers. The list is declared after page, so it goes away first, while its
    // viewers still exist.
    TKelUViewList views;
    views.AddView(new RecordingViewer(&page, "a", &log));
    views.AddView(new RecordingViewer(&page, "b", &log, false));
    views.AddView(new RecordingViewer(&page, "c", &log));
    EXPECT_FALSE(views.HasClose());
    // b refuses, so the walk stops there and c is not asked: two entries, not three.
    EXPECT_EQ(log, QStringList({"ask:a", "ask:b"}));
}

TEST_F(Viewer, viewList_closedAllDetachesLastFirstAndEmptiesTheList)
{
    QWidget page;
    TKelListObject list(nullptr);
    TKelUViewList views;
    QList<RecordingViewer *> made;
    for (const char *name : {"a", "b", "c"}) {
        auto *viewer = new RecordingViewer(&page, name, &log);
        viewer->SetData(&list);
        // These handlers do nothing; they are set so that the test can see ClosedAll clear them.
        viewer->OnChangeForm = [](TKelObject *) {};
        viewer->SetOnStatusBar([](quint8, const QString &) {});
        views.AddView(viewer);
        made << viewer;
    }
    delete made[1]; // a page freed elsewhere drops out of the walks
    views.RefreshAll();
    // Of a, b and c only b is gone, and the walk runs from the end: c, then a.
    EXPECT_EQ(log, QStringList({"refresh:c", "refresh:a"}));
    log.clear();

    views.ClosedAll();
    EXPECT_EQ(log, QStringList({"close:c", "close:a"}));
    EXPECT_EQ(views.Count(), 0);
    for (RecordingViewer *viewer : {made[0], made[2]}) {
        EXPECT_EQ(viewer->Data, nullptr);
        EXPECT_FALSE(viewer->OnChangeForm);
        EXPECT_FALSE(viewer->OnStatusBar);
    }
}

TEST_F(Viewer, close_freesTheFormOnlyWhileFreeOnCloseIsSet)
{
    QWidget page;
    QPointer<TKelFViewer> viewer = new TKelFViewer(&page);
    EXPECT_TRUE(viewer->FreeOnClose);

    viewer->FreeOnClose = false;
    // With FreeOnClose off the close itself is refused, so flushing the deferred deletes must
    // leave the viewer alive.
    EXPECT_FALSE(viewer->close());
    processDeferredDeletes();
    ASSERT_TRUE(viewer);

    viewer->FreeOnClose = true;
    EXPECT_TRUE(viewer->close());
    processDeferredDeletes();
    EXPECT_FALSE(viewer);
}

TEST_F(Viewer, callbacks_reachTheHostUntilTheViewerIsDetached)
{
    TKelFViewer viewer;
    TKelListObject list(nullptr);
    TKelItemObject other(nullptr);
    QStringList seen;
    viewer.OnChangeForm = [&](TKelObject *aObject) { seen << (aObject == &other ? "show other" : "show ?"); };
    viewer.SetOnStatusBar(
        [&](quint8 aBar, const QString &aText) { seen << QString::number(aBar) + ":" + aText; });
    viewer.SetData(&list);
    viewer.ChangeForm(&other);
    viewer.StatusBar(0, "ready");
    EXPECT_EQ(seen, QStringList({"show other", "0:ready"}));

    viewer.MyCloseForm();
    viewer.ChangeForm(&other);
    viewer.StatusBar(0, "late");
    // The calls made after MyCloseForm reach no host, so only the two earlier entries remain.
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(viewer.Data, nullptr);
    EXPECT_TRUE(viewer.HasClose());
}

TEST_F(Viewer, madeOnAnOwner_fillsItsClientArea)
{
    QWidget page;
    page.resize(300, 200);
    auto *viewer = new TKelFViewer(&page);
    EXPECT_FALSE(viewer->isWindow());
    EXPECT_EQ(viewer->geometry(), page.rect());
    page.resize(500, 120);
    QCoreApplication::sendPostedEvents();
    page.show(); // the resize reaches the owner once it is shown
    EXPECT_EQ(viewer->geometry(), page.rect());
}

TEST_F(Viewer, rowOfRows_formatsTheLanguageText)
{
    // The text comes from the language table and needs two %d marks, filled with the row first and
    // the total second.
    doubles.language.texts.insert("status.rowofrows", "Řádek %d z %d");
    EXPECT_EQ(KelRowOfRows(2, 7), QString("Řádek 2 z 7"));
    doubles.language.texts.insert("status.rowofrows", "Row %s");
    EXPECT_EQ(KelRowOfRows(1, 3), QString("1 / 3")); // a text that does not fit falls back
}

TEST_F(Viewer, confirm_answersYesNoOrCancel_andAnOddAnswerIsTheSafeOne)
{
    QList<std::pair<QString, bool>> asked;
    TModalResult answer = mrYes;
    KelConfirmHook = [&](const QString &aText, bool aCancel) {
        // The Cancel flag is recorded as well, because it decides whether an odd answer becomes No
        // or Cancel.
        asked.append({aText, aCancel});
        return answer;
    };
    EXPECT_EQ(KelConfirm("Drop?"), mrYes);
    answer = mrNo;
    EXPECT_EQ(KelConfirm("Save?", true), mrNo);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], std::make_pair(QString("Drop?"), false));
    EXPECT_EQ(asked[1], std::make_pair(QString("Save?"), true));
    // A box closed without a button does nothing: No, or Cancel where Cancel is offered.
    for (TModalResult odd : {mrNone, mrOk, mrCancel}) {
        answer = odd;
        EXPECT_EQ(KelConfirm("Drop?"), mrNo) << odd;
        EXPECT_EQ(KelConfirm("Save?", true), mrCancel) << odd;
    }
    KelConfirmHook = nullptr;
    // With the hook gone nobody answers, which counts as No too.
    EXPECT_EQ(KelConfirm("Drop?"), mrNo);
}

TEST_F(Viewer, messageBox_opensOverTheShownWindow_evenWithNoActiveWindow)
{
    QWidget main;
    main.setGeometry(200, 150, 700, 500);
    main.show();
    QApplication::setActiveWindow(nullptr);
    QList<QWidget *> owners;
    const auto answerNextBox = [&owners] {
        // The timer fires once an event loop runs, here the one of the message box, so it must be
        // set before KelShowMessage blocks.
        QTimer::singleShot(0, [&owners] {
            QWidget *box = QApplication::activeModalWidget();
            // ASSERT_NE returns from this lambda only: a missing box is reported, but the test
            // body goes on.
            ASSERT_NE(box, nullptr);
            owners << box->parentWidget();
            box->close();
        });
    };
    answerNextBox();
    KelShowMessage("'12.5' is not a valid floating point value");
    EXPECT_EQ(owners, QList<QWidget *>{&main});
}

TEST_F(Viewer, showModal_placesAFormWithoutParentOverTheWindow_centred)
{
    QWidget main;
    main.setGeometry(300, 200, 800, 600);
    main.show();
    // Made without a parent, so the owner the hook sees can only have been set by KelShowModal.
    auto *form = new TFrmLanguage(nullptr, Qt::Dialog);
    form->resize(200, 100);
    TModalResult result = mrNone;
    QWidget *owner = nullptr;
    QPoint centre;
    KelShowModalHook = [&](QWidget *aForm) {
        owner = aForm->parentWidget();
        centre = aForm->geometry().center();
        // The form closes without an answer and result started as mrNone; that must come back as
        // mrCancel.
        aForm->close();
    };
    EXPECT_EQ(KelShowModal(form, result), mrCancel);
    // This fixture has no TearDown that clears the hook, and one left behind would refer to locals
    // that are gone.
    KelShowModalHook = nullptr;
    EXPECT_EQ(owner, &main);
    EXPECT_LE((centre - main.geometry().center()).manhattanLength(), 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
