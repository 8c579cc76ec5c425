// The page of the list of XML files (type 951): one row per file with its full path.
#pragma once

#include "kelfwladvviewer.h"
#include "keludllreg.h"

class TKelFrmXMLList : public TKelFListAvdViewer
{
    Q_OBJECT
public:
    explicit TKelFrmXMLList(QWidget *aOwner = nullptr);
    // The inherited columns, then "name" (the file's path).
    void CreateHeader() override;
};

class TKelVFrmXMLList : public TKelView
{
public:
    TKelVFrmXMLList();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};
