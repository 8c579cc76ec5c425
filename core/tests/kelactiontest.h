// Shared fixture of the action framework tests: a list of named items, service doubles with the
// action captions, an error object that records what is reported, and an input prompt answered
// by the test.
#pragma once

#include <QStringList>
#include <optional>

#include "keldialoganswers.h"
#include "kelservicedoubles.h"
#include "kelservicetest.h"
#include "keluaction.h"

class ActionTest : public KelServiceTest
{
protected:
    void SetUp() override
    {
        KelServiceTest::SetUp();
        ensureApplication();
        // The text is the key without its first seven characters, the length of "Action.", so
        // "Action.SelectAll" answers "SelectAll". A key missing here reads as an empty string.
        for (const char *key :
             {"Action.Open", "Action.Selections", "Action.Invert", "Action.InvertAll", "Action.SelectAll",
              "Action.SelectFind", "Action.SequenceFind", "Action.New", "Action.Edit", "Action.Delete"})
            doubles.language.texts.insert(QLatin1String(key), QLatin1String(key).mid(7));
        kelError = &error;
        // Reads the error object's own fields rather than the handler's arguments. An entry looks
        // like "code|module|message|107", the last part being the type number.
        error.OnError = [this](const QString &, TSetKelRaiseType) {
            reported.append(QStringLiteral("%1|%2|%3|%4")
                                .arg(error.Code, error.Module, error.Message)
                                .arg(error.TypeObject));
        };
        dialogs.emplace();
        list.TypeObject = 107;
    }
    // Goes back through SetUp: the prompt answers go first, and kelError is cleared because it
    // points at a member that dies with the fixture.
    void TearDown() override
    {
        dialogs.reset();
        kelError = nullptr;
        KelServiceTest::TearDown();
    }
    // Both fields exist before the BeginEdit and ApplyEdit pair runs. The item comes from GetChild
    // of the fixture's list, so no separate AddItem follows.
    TKelItemObject *addItem(const QString &aName, const QString &aNote = QString())
    {
        TKelItemObject *item = list.GetChild();
        item->TypeObject = 108;
        item->Fields->AddField("name", kft_string, aName);
        item->Fields->AddField("note", kft_string, aNote);
        item->BeginEdit();
        item->ApplyEdit();
        return item;
    }
    // Reads any list in list order. An item must carry a "name" field, as the looked-up field is
    // used without a check.
    QStringList names(TKelListObject *aList) const
    {
        QStringList result;
        for (int i = 0; i < aList->Count(); ++i)
            result << aList->GetItem(i)->GetFBN("name")->GetString();
        return result;
    }
    // Names come in list order, whatever the order in which the items were selected.
    QStringList marked() const
    {
        QStringList result;
        for (int i = 0; i < list.Count(); ++i)
            if (list.GetItem(i)->Selected())
                result << list.GetItem(i)->GetFBN("name")->GetString();
        return result;
    }

    // Declared ahead of the list, so the services are installed before the list is built and are
    // taken out after it is destroyed.
    ServiceDoubles doubles;
    TKelErrorObject error;
    QStringList reported;
    std::optional<ScopedDialogAnswers> dialogs; // the input prompts and their answers
    TKelListObject list{nullptr};
};
