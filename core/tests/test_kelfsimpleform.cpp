/*
 * Checks that a simple form closes and frees itself when the viewer it hosts asks to show another
 * object: ChangeForm calls the wired hndlChangeForm, and the deferred delete then clears both the
 * QPointer and the FrmSimpleForm global.
 */
#include <QCoreApplication>
#include <QPointer>
#include <QTabWidget>

#include "kelfsimpleform.h"
#include "kelfview.h"
#include "kelservicedoubles.h"
#include "kelservicetest.h"

TEST(SimpleForm, aViewerThatNavigatesAway_closesItsHost)
{
    ensureApplication();
    ServiceDoubles doubles;
    QPointer<TFrmSimpleForm> form = new TFrmSimpleForm;
    EXPECT_EQ(FrmSimpleForm, form.data());
    EXPECT_EQ(form->windowTitle(), "Form");
    auto *sheet = new QWidget;
    form->PC->addTab(sheet, "Item");
    auto *viewer = new TKelFViewer(sheet);
    viewer->OnChangeForm = [f = form.data()](TKelObject *aObject) { f->hndlChangeForm(aObject); };
    form->show();

    viewer->ChangeForm(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form);
    EXPECT_EQ(FrmSimpleForm, nullptr);
}
