// Unit kelaoffice of kelOffice: the Word commands of every list.
#include "kelaoffice.h"

#include "codes.h"
#include "kelofficetypes.h"
#include "keluerror.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "officedoc.h"
#include "rtlformat.h"
#include "utbfields.h"
#include "zqword97.h"

namespace
{

// Puts a Word folder of three commands on a list's action stock and moves text between item fields
// and Word form fields. CreateWordForm writes a blank form from the active item's field names. The
// other two commands install a callback as OnField, set Current to one item and run Execute; the
// callback then looks up each form field by name in Current. Current must therefore be set before
// Execute, and it is borrowed, never deleted here.
const QString unitName = QStringLiteral("kelaoffice");
constexpr int wordType = KelOfficeType::Office;

// A file dialog offering the patterns: "*.dotx *.dot *.docx *.doc".
QString chooseFile(const QString &aPatterns)
{
    TFileDialogRequest request;
    request.kind = TFileDialogRequest::OpenFile;
    // The part before the bar is the caption and the part after it the patterns, parted by
    // semicolons: "*.docx *.doc" becomes "*.docx *.doc|*.docx;*.doc". QString::replace changes its
    // object in place, hence the copy.
    request.filter = aPatterns + u'|' + QString(aPatterns).replace(u' ', u';');
    return RunFileDialog(request);
}

} // namespace

TKelAOfficeList::TKelAOfficeList(TKelActionStock *aStock) : TKelActionList(aStock)
{
    // The folder has no handler of its own; it is the parent passed to the three commands below.
    TTbAction *folder = Actions->AddAction(
        KelTextOr(QStringLiteral("Action.WordFolder"), QStringLiteral("Word")), 0, nullptr, {stItem});
    Actions->AddChield(KelTextOr(QStringLiteral("Action.CreateWordForm"), QStringLiteral("Create Word form")),
                       0, handler(&TKelAOfficeList::CreateWordForm), folder, {stItem});
    Actions->AddChield(
        KelTextOr(QStringLiteral("Action.CreateSendToWordForm"), QStringLiteral("Fill Word template")), 0,
        handler(&TKelAOfficeList::CreateSendToWordForm), folder, {stItem});
    Actions->AddChield(KelTextOr(QStringLiteral("Action.AddFormToDb"), QStringLiteral("Add form to DB")), 0,
                       handler(&TKelAOfficeList::AddFormToDb), folder, {stItem});
}

bool TKelAOfficeList::hasCurrentItem()
{
    if (Stock && Stock->ActiveItem)
        return true;
    ErrRaise(wordType, unitName, QStringLiteral("Office.RowIsnotexists"), QString(), {ttWarning});
    return false;
}

void TKelAOfficeList::hndlFillForm(TFileWord *, const QString &aName, QString &aValue)
{
    // With no Current, or no field of that name, aValue stays as the caller passed it.
    if (TMavField *field = Current ? Current->GetFBN(aName) : nullptr)
        aValue = field->ShownText();
}

void TKelAOfficeList::hndlAddDataFromDB(TFileWord *, const QString &aName, QString &aValue)
{
    TMavField *field = Current ? Current->GetFBN(aName) : nullptr;
    // A form field without a counterpart in the row is skipped, so a form may hold more fields
    // than the row.
    if (!field)
        return;
    // A text can be refused in two ways, by an exception from SetString or by IsValid answering
    // false; both end in the one error that names the field and the text.
    bool valid = true;
    try {
        field->SetString(aValue);
        valid = field->IsValid();
    } catch (const std::exception &) {
        valid = false;
    }
    if (!valid)
        throw office::EOfficeError(Format(
            KelTextOr(QStringLiteral("Office.FieldValue"), QStringLiteral("The field %s cannot take \"%s\"")),
            {field->Name(), aValue}));
}

void TKelAOfficeList::CreateWordForm(QObject *)
{
    if (!hasCurrentItem())
        return;
    TKelItemObject *item = Stock->ActiveItem;
    TFileWord word;
    word.DocumentNew();
    const QString pattern = KelTextOr(QStringLiteral("Office.TemplateRow"), QStringLiteral("%s: "));
    // Label and form field both carry the field's own name, which is what hndlFillForm and
    // hndlAddDataFromDB later look up. With the default pattern a field "city" gives the label
    // "city: ".
    for (TMavField *field : *item->Fields) {
        word.AddText(Format(pattern, {field->Name()}));
        word.AddFormFieldInput(field->Name());
        word.AddText(QStringLiteral("\r\n"));
    }
    word.ShowDocument();
}

void TKelAOfficeList::CreateSendToWordForm(QObject *)
{
    if (!hasCurrentItem())
        return;
    TAdvFileWord word;
    word.OnField = [this](TFileWord *aSender, QString aName, QString &aValue) {
        hndlFillForm(aSender, aName, aValue);
    };
    const QString path = chooseFile(QStringLiteral("*.dotx *.dot *.docx *.doc"));
    if (path.isEmpty())
        return;
    // The selection is copied first, so the loop does not read the stock again while documents are
    // opened.
    std::vector<TKelItemObject *> objects;
    for (int i = 0; i < Stock->ObjectCount(); ++i)
        objects.push_back(Stock->GetObject(i));
    for (TKelItemObject *object : objects) {
        Current = object;
        word.DocumentOpen(path); // the previous row's document goes to the user
        word.Execute();
    }
    Current = nullptr;
    // Opening a document hands over the one before it, so the last one needs this call.
    word.ShowDocument();
}

void TKelAOfficeList::AddFormToDb(QObject *)
{
    // Needs the list alone, not a current row, so it also works on an empty list.
    auto *list = Stock ? dynamic_cast<TKelListObject *>(Stock->Data) : nullptr;
    if (!list)
        return;
    TAdvFileWord word;
    word.OnField = [this](TFileWord *aSender, QString aName, QString &aValue) {
        hndlAddDataFromDB(aSender, aName, aValue);
    };
    const QString path = chooseFile(QStringLiteral("*.docx *.doc"));
    if (path.isEmpty())
        return;
    // One form gives one row, however many rows are selected.
    word.DocumentOpen(path);
    // The list owns the item from here on; the raw pointer is only borrowed, and a failure is
    // undone through RevertEdit, not delete.
    TKelItemObject *item = list->AdoptItem(std::make_unique<TKelTblItemObject>(list));
    item->TypeObject = list->GetCommon()->ChildType();
    item->Inserted = true;
    item->New();
    item->BeginEdit();
    Current = item;
    try {
        word.Execute();
    } catch (...) {
        // Nothing half-filled joins the list.
        Current = nullptr;
        item->RevertEdit();
        throw;
    }
    Current = nullptr;
    // The form was only read, so it is closed without saving.
    word.DocumentClose(false);
    // A row its behaviour objects refuse (they say why) does not stay waiting in the list.
    if (!item->ApplyEdit())
        item->RevertEdit();
    list->RefreshObject();
    SendRefresh(nullptr);
}

void TKelTAOfficeList::CreateActions(TKelActionStock *aStock)
{
    aStock->Add(std::make_unique<TKelAOfficeList>(aStock));
}

bool TKelTAOfficeList::CanCreateTo(TKelObject *aObject)
{
    // A null object fails the cast too and gets no commands.
    return dynamic_cast<TKelListObject *>(aObject) != nullptr;
}

void KelRegisterOfficeActions(TKelHandle aHandle, const QString &aName)
{
    RegisterActionClass<TKelTAOfficeList>(aHandle, aName);
}
