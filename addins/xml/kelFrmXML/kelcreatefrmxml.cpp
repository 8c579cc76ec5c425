// The registration of kelFrmXML.
#include "kelcreatefrmxml.h"

#include "kelfwixml.h"
#include "kelfwixmlnode.h"
#include "kelfwlxml.h"
#include "kelfwlxmlnode.h"

// Names the add-in's library file, loads its icons from the compiled-in resources and registers
// its four view classes. Each class goes in under that same file name, so a page can be found by
// library and object type.
QString KelFrmXMLName()
{
    return QStringLiteral("kelFrmXML.so");
}

std::unique_ptr<QPixmap> KelFrmXMLIcon(const QString &aName)
{
    auto pixmap = std::make_unique<QPixmap>(QStringLiteral(":/kelfrmxml/") + aName);
    // An icon name with no resource behind it gives null, not an empty pixmap.
    return pixmap->isNull() ? nullptr : std::move(pixmap);
}

extern "C" void RegisterKelFrmXML(TKelHandle aHandle)
{
    RegisterViewClass<TKelVFrmXMLList>(aHandle, KelFrmXMLName());
    RegisterViewClass<TKelVXMLNodeItem>(aHandle, KelFrmXMLName());
    RegisterViewClass<TKelVFrmXMLNodeList>(aHandle, KelFrmXMLName());
    RegisterViewClass<TKelVFrmXMLItem>(aHandle, KelFrmXMLName());
}

KEL_REGISTER_PACKAGE("kelFrmXML.so", RegisterKelFrmXML);
