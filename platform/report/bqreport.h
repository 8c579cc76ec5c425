// The report engine: a template of bands and cells read from its text, named values filled in,
// copies of bands appended to the output, and the output laid out on pages of any paged paint
// device (printer, PDF). Colours are Windows colour numbers (BGR, 255 = red) everywhere but at
// the painter; BqColor and BqColorNumber convert.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

// Windows colour number (0x00BBGGRR) <-> colour; numbers outside 0..0xFFFFFF give black.
QColor BqColor(qint64 aNumber);
qint64 BqColorNumber(const QColor &aColor);

// Where the engine writes what it has to say (a cut text, an unknown band); qWarning when unset.
extern std::function<void(const QString &aText)> BqLogHook;
// Shows the engine's preview and print dialogs; exec() when unset.
extern std::function<void(QWidget *aDialog)> BqShowModalHook;

class TVirtualFileSystem
{
public:
    virtual ~TVirtualFileSystem() = default;
};

// A template held in memory: its text list is what Load reads and Save writes.
class TMemFileSystem : public TVirtualFileSystem
{
public:
    QStringList Lines; // entries may hold line breaks themselves
    // The entries joined by CR LF.
    QString Text() const;
    void SetText(const QString &aText);
};

// One line of a template block: its key (upper case, empty for a line without one) and the line
// as read, so that a text read and written back stays as it was.
struct TBqLine {
    QString Key;
    QString Value;
    QString Raw;
    int Cell = -1; // in a band's lines: where that cell's block stands
    // What the engine made of the line when it was read: Save rewrites the line only when the
    // value changed since, so a value it could not read stays as typed.
    QString Read;
};

struct TBqCell {
    QString FontName = QStringLiteral("ARIAL");
    int FontSize = 10;
    qint64 FontColor = 0;
    int TextAngle = 0;
    qint64 FrameColor = 0;
    int FrameWidth = 0;
    qint64 Color = 0xFFFFFF;
    QString Value;
    int HAlign = 0; // 0 left, 1 right, 2 centre
    int VAlign = 0; // 0 top, 1 bottom, 2 centre
    int Width = 80;
    bool WordWrap = true;
    int ObjectType = 0;
    bool AutoStretch = true;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    // The cell's value is one "[name]" and nothing else: the value keeps its type in exports.
    QString LoneName;
    std::vector<TBqLine> Lines;
};

struct TBqBand {
    QString Name;
    int Height = 19;
    int AfterBand = 0; // bit 0: new page after the band
    int Type = 0;
    std::vector<TBqCell> Cells;
    std::vector<TBqLine> Lines; // cell blocks stand as a line with key "CELL" and their index
};

// The page set-up and default font of a template.
struct TBqPage {
    bool Landscape = false;
    int LeftMargin = 100; // 0.1 mm
    int TopMargin = 100;
    int RightMargin = 100;
    int BottomMargin = 100;
    int PaperSize = 9; // Windows paper code; 9 = A4
    QString PageName = QStringLiteral("A4");
    int PageWidth = 2100; // 0.1 mm, portrait
    int PageHeight = 2970;
    QString FontName = QStringLiteral("ARIAL");
    int FontSize = 10;
    qint64 FontColor = 0;
};

// A filled value.
struct TBqValue {
    enum Kind : quint8 { String, Integer, Float, Date };
    Kind Type = String;
    QString Text;
    double Number = 0; // Integer, Float; Date as days since 30.12.1899
};

// A cell of the output: its text with the values filled in, and for a lone "[name]" the typed value.
struct TBqOutCell {
    QString Text;
    TBqValue::Kind Type = TBqValue::String;
    double Number = 0;
};

struct TBqOutBand {
    int Band = -1; // index into the template's bands; -1: a page break
    std::vector<TBqOutCell> Cells;
};

// The report: template, values and output; painting and layout. No widget.
class TBqGridRep : public QObject
{
public:
    explicit TBqGridRep(QObject *aParent = nullptr);
    ~TBqGridRep() override;

    TBqPage Page;
    std::vector<TBqBand> Bands;
    std::vector<TBqLine> HeaderLines; // the lines before the first band, block lines included
    std::vector<TBqOutBand> Output;
    QString Title;

    // Removes the template's bands and the output.
    virtual void DeleteBands();
    // Later loads and saves go through that file system (not owned).
    void SetFileSystem(TMemFileSystem *aFileSystem) { m_fileSystem = aFileSystem; }
    TMemFileSystem *FileSystem() const { return m_fileSystem; }
    // Reads the template of the file system (aFileName empty) or of a file; the output is emptied.
    virtual void Load(const QString &aFileName);
    // Writes the template back into the file system's text (aFileName empty) or to a file.
    virtual void Save(const QString &aFileName);
    void LoadFromText(const QString &aText);
    QString SaveToText() const;

    // Pages of the output: the index of each page's first output band; one page at least.
    std::vector<int> PageStarts() const;
    int PageCount() const { return int(PageStarts().size()); }
    // The output's height of a band, in 1/120 inch, stretched by its texts.
    double BandHeight(const TBqOutBand &aBand) const;
    // The same of output band i, measured once (the output only grows between loads).
    double OutputHeight(int i) const;
    // The page in 1/120 inch, turned for landscape.
    QSizeF PageSizePx() const;
    QRectF BodyRectPx() const;

    // Paints every page (or aFrom..aTo, 1-based) on a paged device; sets its page layout first.
    // False when the device cannot be painted on.
    bool Paint(QPagedPaintDevice *aDevice, int aFrom = 0, int aTo = 0);
    // Paints one page with a painter whose device has that resolution.
    void PaintPage(QPainter &aPainter, int aPage, const std::vector<int> &aStarts, double aDpi);
    // Paints template band aBand as designed (its cells' values as text, its own height) with
    // its top-left corner at aAt (1/120 inch), on a device of that resolution.
    void PaintDesign(QPainter &aPainter, int aBand, QPointF aAt, double aDpi) const;
    // Writes the pages as PDF; EInOutError naming the file when it cannot be written (the old
    // file stays as it was).
    void SaveToPdf(const QString &aFileName, int aFrom = 0, int aTo = 0);
    // The pages to a printer; one that prints to a file goes through SaveToPdf, as Qt's own
    // file output neither reports a full disk nor keeps the earlier file.
    void PrintOn(QPrinter *aPrinter, int aFrom = 0, int aTo = 0);
    // The preview window; through BqShowModalHook.
    virtual void Preview();
    // The print dialog, then the pages to the chosen printer.
    virtual void Print();
    // The layout of the page for a printer: paper, orientation, no margins (the template's apply).
    void SetupPrinter(QPrinter &aPrinter) const;

    // The font of a cell, at aPixelScale device pixels per 1/120 inch.
    QFont CellFont(const TBqCell &aCell, double aPointScale = 1.0) const;
    // The lines a cell text takes in a cell of that width, measured in 1/120 inch.
    QStringList WrapText(const TBqCell &aCell, const QString &aText, double aWidth) const;

protected:
    TMemFileSystem *m_fileSystem = nullptr;

private:
    void paintCells(QPainter &aPainter, const TBqBand &aBand, const std::vector<TBqOutCell> &aCells,
                    double aX, double aY, double aHeight, double aPointScale) const;
    struct Metrics;
    const Metrics &metricsOf(const TBqCell &aCell) const;
    mutable QHash<QString, Metrics *> m_metrics;
    mutable std::vector<float> m_heights;
};

// The report a program fills: named values and bands appended with them.
class TBqUserRep : public TBqGridRep
{
public:
    explicit TBqUserRep(QObject *aParent = nullptr);

    void SetTitle(const QString &aTitle) { Title = aTitle; }
    virtual void SetI(const QString &aName, qint64 aValue);
    virtual void SetS(const QString &aName, const QString &aValue);
    virtual void SetD(const QString &aName, double aDateTime);
    // aText is the text the value shows as (a fixed-point number with its decimals); empty: the
    // number's own shortest text.
    virtual void SetF(const QString &aName, double aValue, const QString &aText = {});
    void ClearValues() { m_values.clear(); }
    const TBqValue *Value(const QString &aName) const;
    // Appends a copy of the band of that name (without case) with the current values; a name
    // the template lacks adds nothing. aBand and aAll are kept for callers that pass them.
    void AddBands(const QString &aName, void *aBand = nullptr, bool aAll = true);
    void PageBreak();
    // A text with every "[name]" replaced by its value's text, in one pass; unknown names
    // give the empty text.
    QString Fill(const QString &aText) const;
    void DeleteBands() override;

private:
    QHash<QString, TBqValue> m_values; // keys lower case
};

// Writes the output of a linked report to a file.
class TBqCustomExport : public QObject
{
public:
    explicit TBqCustomExport(QObject *aParent = nullptr) : QObject(aParent) {}
    TBqGridRep *Report = nullptr; // not owned
    void SetFileName(const QString &aFileName) { FileName = aFileName; }
    QString FileName;
    // EInOutError naming the file when it cannot be written; no half file stays behind.
    virtual void Execute() = 0;
};

// HTML: UTF-8, one table per page, one style per template cell.
class TBqHTMLExport : public TBqCustomExport
{
public:
    using TBqCustomExport::TBqCustomExport;
    void Execute() override;
    // The document as text.
    QString Html() const;
    // The document piece by piece.
    void Write(const std::function<void(const QString &)> &aOut) const;
};

// Spreadsheet (.xlsx): one row per output band, one column per cell position, one format per
// template cell; a lone "[name]" of a number or date is written as a number or date.
class TBqExcelExport : public TBqCustomExport
{
public:
    using TBqCustomExport::TBqCustomExport;
    void Execute() override;
};
