// The report engine: template text, values, output, layout and painting.
#include "bqreport.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <cmath>
#include <memory>

#include "rtlconvert.h"
#include "rtlexceptions.h"
#include "rtlsavefile.h"

// When empty, log writes to qWarning instead.
std::function<void(const QString &aText)> BqLogHook;
// Replaces exec() in Preview and Print. It must not return before the dialog is closed: the dialog
// and its printer are locals of those methods.
std::function<void(QWidget *aDialog)> BqShowModalHook;

namespace
{

// Layout units: 1/120 inch; page set-up: 0.1 mm.
constexpr double pxPerTenthMm = 120.0 / 254.0;
// Both the upper limit of a colour number and the cell colour that paintCells does not fill.
constexpr qint64 white = 0xFFFFFF;

void log(const QString &aText)
{
    if (BqLogHook)
        BqLogHook(aText);
    else
        qWarning("%s", qPrintable(aText));
}

// The lenient reader: a text that is no number, or one too large for an int, gives the default and
// no error. With aPositive, zero and negative numbers give it too.
int toInt(const QString &aValue, int aDefault, bool aPositive = false)
{
    bool ok = false;
    const int v = aValue.trimmed().toInt(&ok);
    if (!ok || (aPositive && v <= 0))
        return aDefault;
    return v;
}

// The largest length a template may give (page sizes and margins in 0.1 mm, band heights and
// cell widths in layout units: about two metres) and the largest font size.
constexpr int maxLength = 20000;
// number() and size() refuse a larger value with an error; they do not cut it down.
constexpr int maxFontSize = 1000;

// A whole number of a template line (aLineNo from 1). A text that is no number gives aDefault; a
// number outside aMin..aMax is refused: EConvertError naming the line.
int number(const TBqLine &aLine, int aLineNo, int aMin, int aMax, int aDefault)
{
    // Tells "no number" from "number too large". Twenty nines match here but fail in toLongLong,
    // so they are refused below, while "abc" quietly takes the default.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(aLine.Value).hasMatch())
        return aDefault;
    bool ok = false;
    const qint64 v = aLine.Value.toLongLong(&ok);
    if (ok && v >= aMin && v <= aMax)
        return int(v);
    throw EConvertError(QStringLiteral("Line %1: \"%2\" is outside %3..%4")
                            .arg(aLineNo)
                            .arg(aLine.Raw.trimmed().left(80))
                            .arg(aMin)
                            .arg(aMax));
}

// A size of a template line: 0 (or no number) takes the default; 1..aMax is kept.
int size(const TBqLine &aLine, int aLineNo, int aMax, int aDefault)
{
    // The lower limit is 0 so that 0 can stand for the default; a negative size is refused.
    // HEIGHT=0 of a band gives 19, HEIGHT=-5 an error.
    const int v = number(aLine, aLineNo, 0, aMax, aDefault);
    return v == 0 ? aDefault : v;
}

qint64 toColor(const QString &aValue, qint64 aDefault)
{
    bool ok = false;
    // Read as 64 bits, so a number above the int range is still parsed and then dropped by the
    // range check. -1 gives the default.
    const qint64 v = aValue.trimmed().toLongLong(&ok);
    return ok && v >= 0 && v <= white ? v : aDefault;
}

// Keys are upper-cased, so templates may use either case, while Raw keeps the line as written for
// SaveToText.
TBqLine parseLine(const QString &aRaw)
{
    TBqLine line;
    line.Raw = aRaw;
    // The first "=" divides the line: "Value=a=b" gives the key VALUE and the value "a=b". Without
    // one, the whole line is the key and Value stays null.
    const int eq = aRaw.indexOf(u'=');
    if (eq >= 0) {
        line.Key = aRaw.left(eq).trimmed().toUpper();
        line.Value = aRaw.mid(eq + 1).trimmed();
    } else {
        line.Key = aRaw.trimmed().toUpper();
    }
    return line;
}

// Keeps what stands before the "=", blanks and spelling included: "  Width=80" with 100 becomes "
// Width=100".
QString lineWith(const TBqLine &aLine, const QString &aValue)
{
    const int eq = aLine.Raw.indexOf(u'=');
    return eq < 0 ? aLine.Raw : aLine.Raw.left(eq + 1) + aValue;
}

// The current text of a known key of a cell; a null text for other keys.
QString cellValue(const TBqCell &c, const QString &aKey)
{
    if (aKey == u"FONTNAME")
        return c.FontName;
    if (aKey == u"FONTSIZE")
        return QString::number(c.FontSize);
    if (aKey == u"FONTCOLOR")
        return QString::number(c.FontColor);
    if (aKey == u"TEXTANGLE")
        return QString::number(c.TextAngle);
    if (aKey == u"FRAMECOLOR")
        return QString::number(c.FrameColor);
    if (aKey == u"FRAMEWIDTH")
        return QString::number(c.FrameWidth);
    if (aKey == u"COLOR")
        return QString::number(c.Color);
    if (aKey == u"VALUE")
        return c.Value;
    if (aKey == u"HALIGN")
        return QString::number(c.HAlign);
    if (aKey == u"VALIGN")
        return QString::number(c.VAlign);
    if (aKey == u"WIDTH")
        return QString::number(c.Width);
    if (aKey == u"WORDWRAP")
        return QString::number(c.WordWrap ? 1 : 0);
    if (aKey == u"OBJECTTYPE")
        return QString::number(c.ObjectType);
    if (aKey == u"AUTOSTRETCH")
        return QString::number(c.AutoStretch ? 1 : 0);
    // The null result matters to SaveToText: such a line is written back as it was read.
    return QString();
}

// Called for the lines of a cell in their order, so a repeated key takes the later value. An
// unknown key changes nothing here, but its line is already kept in the cell. Sizes outside their
// limits raise an error, while frame width and alignments are pulled into range: HALIGN=7 gives 2.
// The angle keeps its sign, so -450 becomes -90.
void setCellValue(TBqCell &c, const TBqLine &l, int aLineNo)
{
    const QString &k = l.Key;
    const QString &v = l.Value;
    if (k == u"FONTNAME") {
        if (!v.isEmpty())
            c.FontName = v;
    } else if (k == u"FONTSIZE")
        c.FontSize = size(l, aLineNo, maxFontSize, 10);
    else if (k == u"FONTCOLOR")
        c.FontColor = toColor(v, 0);
    else if (k == u"TEXTANGLE")
        c.TextAngle = toInt(v, 0) % 360;
    else if (k == u"FRAMECOLOR")
        c.FrameColor = toColor(v, 0);
    else if (k == u"FRAMEWIDTH")
        c.FrameWidth = qBound(0, toInt(v, 0), 20);
    else if (k == u"COLOR")
        c.Color = toColor(v, white);
    else if (k == u"VALUE")
        c.Value = l.Raw.mid(l.Raw.indexOf(u'=') + 1); // the value as written, blanks kept
    else if (k == u"HALIGN")
        c.HAlign = qBound(0, toInt(v, 0), 2);
    else if (k == u"VALIGN")
        c.VAlign = qBound(0, toInt(v, 0), 2);
    else if (k == u"WIDTH")
        c.Width = size(l, aLineNo, maxLength, 80);
    else if (k == u"WORDWRAP")
        c.WordWrap = toInt(v, 1) != 0;
    else if (k == u"OBJECTTYPE")
        c.ObjectType = toInt(v, 0);
    else if (k == u"AUTOSTRETCH")
        c.AutoStretch = toInt(v, 1) != 0;
    else if (k == u"BOLD")
        c.Bold = true;
    else if (k == u"ITALIC")
        c.Italic = true;
    else if (k == u"UNDERLINE")
        c.Underline = true;
}

// The keys here must match those read in LoadFromText, or a change made in code is not written
// back.
QString bandValue(const TBqBand &b, const QString &aKey)
{
    if (aKey == u"NAME")
        return b.Name;
    if (aKey == u"HEIGHT")
        return QString::number(b.Height);
    if (aKey == u"AFTERBAND")
        return QString::number(b.AfterBand);
    if (aKey == u"TYPE")
        return QString::number(b.Type);
    return QString();
}

// The same key can mean different things inside and outside the PAGESIZE block, so callers have to
// follow the block's start and end lines while walking the header.
QString pageValue(const TBqPage &p, const QString &aKey, bool aInPageSize)
{
    if (aInPageSize) {
        if (aKey == u"NAME")
            return p.PageName;
        if (aKey == u"WIDTH")
            return QString::number(p.PageWidth);
        if (aKey == u"HEIGHT")
            return QString::number(p.PageHeight);
        return QString();
    }
    // The upper-case word may differ from the template's spelling. LoadFromText stores this form
    // in Read, so "landscape" is left alone on saving unless the orientation changed.
    if (aKey == u"ORIENTATION")
        return p.Landscape ? QStringLiteral("LANDSCAPE") : QStringLiteral("PORTRAIT");
    if (aKey == u"LEFTMARGIN")
        return QString::number(p.LeftMargin);
    if (aKey == u"TOPMARGIN")
        return QString::number(p.TopMargin);
    if (aKey == u"RIGHTMARGIN")
        return QString::number(p.RightMargin);
    if (aKey == u"BOTTOMMARGIN")
        return QString::number(p.BottomMargin);
    if (aKey == u"PAPERSIZE")
        return QString::number(p.PaperSize);
    if (aKey == u"FONTNAME")
        return p.FontName;
    if (aKey == u"FONTSIZE")
        return QString::number(p.FontSize);
    if (aKey == u"FONTCOLOR")
        return QString::number(p.FontColor);
    return QString();
}

void setPageValue(TBqPage &p, const TBqLine &l, bool aInPageSize, int aLineNo)
{
    const QString &k = l.Key;
    const QString &v = l.Value;
    if (aInPageSize) {
        if (k == u"NAME")
            p.PageName = v;
        else if (k == u"WIDTH")
            p.PageWidth = size(l, aLineNo, maxLength, 2100);
        else if (k == u"HEIGHT")
            p.PageHeight = size(l, aLineNo, maxLength, 2970);
        // Inside the block, other keys such as FONTNAME must not reach the page settings below.
        return;
    }
    // A value other than LANDSCAPE, in either case, means portrait.
    if (k == u"ORIENTATION")
        p.Landscape = v.compare(u"LANDSCAPE", Qt::CaseInsensitive) == 0;
    else if (k == u"LEFTMARGIN")
        p.LeftMargin = number(l, aLineNo, 0, maxLength, 100);
    else if (k == u"TOPMARGIN")
        p.TopMargin = number(l, aLineNo, 0, maxLength, 100);
    else if (k == u"RIGHTMARGIN")
        p.RightMargin = number(l, aLineNo, 0, maxLength, 100);
    else if (k == u"BOTTOMMARGIN")
        p.BottomMargin = number(l, aLineNo, 0, maxLength, 100);
    else if (k == u"PAPERSIZE")
        p.PaperSize = toInt(v, 9, true);
    else if (k == u"FONTNAME") {
        if (!v.isEmpty())
            p.FontName = v;
    } else if (k == u"FONTSIZE")
        p.FontSize = size(l, aLineNo, maxFontSize, 10);
    else if (k == u"FONTCOLOR")
        p.FontColor = toColor(v, 0);
}

// Margins that leave no room for the body fall back to 10 mm, then to none.
void mendMargins(TBqPage &p)
{
    // Margins belong to the page as it is turned, so landscape swaps the two sides before
    // checking.
    const int w = p.Landscape ? p.PageHeight : p.PageWidth;
    const int h = p.Landscape ? p.PageWidth : p.PageHeight;
    auto fits = [&] {
        // At least 5 mm must remain each way: on a 2100 wide page the left and right margins
        // together must stay below 2050.
        return p.LeftMargin + p.RightMargin < w - 50 && p.TopMargin + p.BottomMargin < h - 50;
    };
    if (fits())
        return;
    // All four are replaced even if one pair was fine. A page 240 wide cannot hold 100 + 100
    // either, as 200 is not below 190, so it ends with none.
    p.LeftMargin = p.TopMargin = p.RightMargin = p.BottomMargin = 100;
    if (!fits())
        p.LeftMargin = p.TopMargin = p.RightMargin = p.BottomMargin = 0;
}

// The name inside a text that is one bracketed field and nothing else, in lower case as the values
// are keyed. "[Total]" gives "total"; "Sum [Total]" and "[A][B]" give a null text.
QString loneName(const QString &aValue)
{
    static const QRegularExpression lone(QStringLiteral("^\\[([^\\[\\]]+)\\]$"));
    const QRegularExpressionMatch m = lone.match(aValue.trimmed());
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// Generated lines of a block made without a text (a band or cell added in code).
std::vector<TBqLine> cellLines(const TBqCell &c)
{
    std::vector<TBqLine> lines;
    lines.push_back(parseLine(QStringLiteral("  CELL")));
    // Key and value go in through a single arg call, so a cell text that itself holds "%1" is not
    // taken for a placeholder.
    for (const char *k :
         {"FONTNAME", "FONTSIZE", "FONTCOLOR", "TEXTANGLE", "FRAMECOLOR", "FRAMEWIDTH", "COLOR", "VALUE",
          "HALIGN", "VALIGN", "WIDTH", "WORDWRAP", "OBJECTTYPE", "AUTOSTRETCH"})
        lines.push_back(
            parseLine(QStringLiteral("    %1=%2").arg(QLatin1String(k), cellValue(c, QLatin1String(k)))));
    if (c.Bold)
        lines.push_back(parseLine(QStringLiteral("    BOLD")));
    if (c.Italic)
        lines.push_back(parseLine(QStringLiteral("    ITALIC")));
    if (c.Underline)
        lines.push_back(parseLine(QStringLiteral("    UNDERLINE")));
    lines.push_back(parseLine(QStringLiteral("  ENDCELL")));
    return lines;
}

} // namespace

QColor BqColor(qint64 aNumber)
{
    // Numbers that are no colour turn black here, not white.
    if (aNumber < 0 || aNumber > white)
        return Qt::black;
    // Red is the lowest byte: 255 is pure red and 16711680 pure blue.
    return QColor(int(aNumber & 0xFF), int((aNumber >> 8) & 0xFF), int((aNumber >> 16) & 0xFF));
}

// The inverse of BqColor; transparency is dropped.
qint64 BqColorNumber(const QColor &aColor)
{
    return qint64(aColor.red()) | (qint64(aColor.green()) << 8) | (qint64(aColor.blue()) << 16);
}

QString TMemFileSystem::Text() const
{
    return Lines.join(QStringLiteral("\r\n"));
}

void TMemFileSystem::SetText(const QString &aText)
{
    Lines.clear();
    // The whole text goes in as one entry, line breaks included, so Text() gives it back
    // unchanged.
    Lines.append(aText);
}

// ---------------------------------------------------------------------------------------------
// TBqGridRep

struct TBqGridRep::Metrics {
    // Kept next to its measurements so that paintCells draws with the font that was measured.
    QFont Font;
    std::unique_ptr<QFontMetricsF> Fm;
};

TBqGridRep::TBqGridRep(QObject *aParent) : QObject(aParent) {}

TBqGridRep::~TBqGridRep()
{
    // The cache holds plain pointers made by metricsOf and owns them.
    qDeleteAll(m_metrics);
}

// Output rows point at bands by index, so the rows and their heights must go together with the
// bands. The page settings and header lines stay.
void TBqGridRep::DeleteBands()
{
    Bands.clear();
    Output.clear();
    m_heights.clear();
}

void TBqGridRep::Load(const QString &aFileName)
{
    if (aFileName.isEmpty()) {
        // Without a file system the text is empty, which leaves a default page and no bands.
        LoadFromText(m_fileSystem ? m_fileSystem->Text() : QString());
        return;
    }
    QFile file(aFileName);
    // Opening comes before LoadFromText, so a file that cannot be opened leaves the current
    // template as it was.
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("%1: %2").arg(aFileName, file.errorString()));
    try {
        LoadFromText(QString::fromUtf8(file.readAll()));
    } catch (const EConvertError &e) {
        // The message from number() names only the line; the file name is put in front here.
        throw EConvertError(QStringLiteral("%1: %2").arg(aFileName, e.Message()));
    }
}

void TBqGridRep::Save(const QString &aFileName)
{
    // The text is complete before the target is touched.
    const QString text = SaveToText();
    if (aFileName.isEmpty()) {
        if (m_fileSystem)
            m_fileSystem->SetText(text);
        return;
    }
    SaveFileBytes(aFileName, text.toUtf8());
}

void TBqGridRep::LoadFromText(const QString &aText)
{
    // Everything from the former template goes first, since keys missing from the new text must
    // fall back to their defaults.
    Page = TBqPage();
    Bands.clear();
    Output.clear();
    m_heights.clear();
    HeaderLines.clear();
    qDeleteAll(m_metrics);
    m_metrics.clear();
    // A refused text leaves an empty template, not part of one.
    struct Undo {
        TBqGridRep *Rep;
        bool Done = false;
        // Runs on every way out; without Done, as after an error from number(), it clears what was
        // read so far.
        ~Undo()
        {
            if (Done)
                return;
            Rep->Page = TBqPage();
            Rep->Bands.clear();
            Rep->HeaderLines.clear();
        }
    } undo{this};
    // The two-character break is tried first, so "\r\n" counts as one line and the numbers in
    // error messages stay right. An empty text gives a single empty line, which is removed below.
    QStringList lines = aText.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A text that ends with a line break has no last line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    bool inPageSize = false;
    // band and cell point into the containers being filled. Adding an element can move the earlier
    // ones, so each pointer is taken again from back() right after the add.
    TBqBand *band = nullptr;
    TBqCell *cell = nullptr;
    bool bandOpen = false;
    int lineNo = 0;
    for (const QString &raw : lines) {
        ++lineNo;
        TBqLine line = parseLine(raw);
        // Block words count only without an "=": "BAND=1" starts no band.
        const bool noValue = raw.indexOf(u'=') < 0;
        // Checked before the open cell, so a new band also ends a cell whose ENDCELL is missing.
        if (noValue && line.Key == u"BAND") {
            Bands.emplace_back();
            band = &Bands.back();
            cell = nullptr;
            bandOpen = true;
            band->Lines.push_back(line);
            continue;
        }
        // An open cell takes every line up to ENDCELL, even ENDBAND.
        if (cell) {
            cell->Lines.push_back(line);
            if (noValue && line.Key == u"ENDCELL")
                cell = nullptr;
            else
                setCellValue(*cell, line, lineNo);
            continue;
        }
        if (band) {
            if (bandOpen && noValue && line.Key == u"CELL") {
                band->Cells.emplace_back();
                cell = &band->Cells.back();
                cell->Lines.push_back(line);
                // The mark holds the cell's place among the band's lines. The cell keeps its own
                // text, and SaveToText puts it back at this point.
                TBqLine mark;
                mark.Cell = int(band->Cells.size()) - 1;
                band->Lines.push_back(mark);
                continue;
            }
            band->Lines.push_back(line);
            if (!bandOpen)
                continue; // after ENDBAND: kept, not read
            if (noValue && line.Key == u"ENDBAND")
                bandOpen = false;
            else if (line.Key == u"NAME")
                band->Name = line.Value;
            else if (line.Key == u"HEIGHT")
                band->Height = size(line, lineNo, maxLength, 19);
            else if (line.Key == u"AFTERBAND")
                band->AfterBand = toInt(line.Value, 0);
            else if (line.Key == u"TYPE")
                band->Type = toInt(line.Value, 0);
            continue;
        }
        // Reached only before the first BAND, since band stays set from then on.
        HeaderLines.push_back(line);
        if (noValue && line.Key == u"PAGESIZE")
            inPageSize = true;
        else if (noValue && line.Key == u"ENDPAGESIZE")
            inPageSize = false;
        else
            setPageValue(Page, line, inPageSize, lineNo);
    }
    // The lines that could be refused are all read, so the template is kept from here on.
    undo.Done = true;
    // Done before Read is filled: Read then holds the mended margins, and saving an untouched page
    // still writes the margins as the template gave them.
    mendMargins(Page);
    // AddBands goes by LoneName and does not look at the brackets again, so LoneName has to agree
    // with Value.
    for (TBqBand &b : Bands)
        for (TBqCell &c : b.Cells)
            c.LoneName = loneName(c.Value);
    // What each line was read as.
    inPageSize = false;
    // Read is the value the program made of the line, after defaults and limits. SaveToText
    // compares with it to find what was changed in code.
    for (TBqLine &l : HeaderLines) {
        if (l.Key == u"PAGESIZE")
            inPageSize = true;
        else if (l.Key == u"ENDPAGESIZE")
            inPageSize = false;
        l.Read = pageValue(Page, l.Key, inPageSize);
    }
    for (TBqBand &b : Bands) {
        bool open = true;
        for (TBqLine &l : b.Lines) {
            if (l.Cell >= 0)
                continue;
            // A band with HEIGHT=0 has Read "19" here, so it is saved as HEIGHT=0 again unless
            // Height has changed. Lines after ENDBAND get a null text and are never rewritten.
            l.Read = open ? bandValue(b, l.Key) : QString();
            if (l.Key == u"ENDBAND" && l.Raw.indexOf(u'=') < 0)
                open = false;
        }
        for (TBqCell &c : b.Cells)
            for (TBqLine &l : c.Lines)
                l.Read = cellValue(c, l.Key);
    }
}

// Writes the template back line by line. A line is rewritten only when the field behind it differs
// from what was read, so unknown keys, spelling and indentation survive a load and save. Line
// breaks all become "\r\n".
QString TBqGridRep::SaveToText() const
{
    QStringList out;
    bool inPageSize = false;
    for (const TBqLine &l : HeaderLines) {
        if (l.Key == u"PAGESIZE")
            inPageSize = true;
        else if (l.Key == u"ENDPAGESIZE")
            inPageSize = false;
        const QString now = pageValue(Page, l.Key, inPageSize);
        // A line that was never read has a null Read and is compared with its own value instead.
        out << (!now.isNull() && now != (l.Read.isNull() ? l.Value : l.Read) ? lineWith(l, now) : l.Raw);
    }
    for (const TBqBand &b : Bands) {
        std::vector<TBqLine> lines = b.Lines;
        // A band made in code has no lines yet. Its keys are written with empty values, which
        // differ from the fields and so get filled in by the loop below.
        if (lines.empty()) {
            lines.push_back(parseLine(QStringLiteral("BAND")));
            for (const char *k : {"NAME", "HEIGHT", "AFTERBAND", "TYPE"})
                lines.push_back(parseLine(QStringLiteral("  %1=").arg(QLatin1String(k))));
            for (int i = 0; i < int(b.Cells.size()); ++i) {
                TBqLine mark;
                mark.Cell = i;
                lines.push_back(mark);
            }
            lines.push_back(parseLine(QStringLiteral("ENDBAND")));
        }
        bool open = true;
        for (const TBqLine &l : lines) {
            if (l.Cell >= 0) {
                // The cell behind this mark has been removed in code.
                if (l.Cell >= int(b.Cells.size()))
                    continue;
                const TBqCell &c = b.Cells[size_t(l.Cell)];
                // A cell made in code has no lines either and is written from its fields.
                const std::vector<TBqLine> cl = c.Lines.empty() ? cellLines(c) : c.Lines;
                for (const TBqLine &x : cl) {
                    const QString now = cellValue(c, x.Key);
                    const bool valueLine = x.Raw.indexOf(u'=') >= 0;
                    // VALUE keeps its blanks, so it is compared with the untrimmed text: for
                    // "VALUE= a " the trimmed value "a" would look like a change.
                    const QString was = !x.Read.isNull()    ? x.Read
                                        : x.Key == u"VALUE" ? x.Raw.mid(x.Raw.indexOf(u'=') + 1)
                                                            : x.Value;
                    out << (valueLine && !now.isNull() && now != was ? lineWith(x, now) : x.Raw);
                }
                if (c.Lines.empty())
                    out << QString();
                continue;
            }
            const QString now = open ? bandValue(b, l.Key) : QString();
            if (l.Key == u"ENDBAND" && l.Raw.indexOf(u'=') < 0)
                open = false;
            out << (l.Raw.indexOf(u'=') >= 0 && !now.isNull() && now != (l.Read.isNull() ? l.Value : l.Read)
                        ? lineWith(l, now)
                        : l.Raw);
        }
    }
    // The closing line break matches LoadFromText, which drops the empty entry after it, so
    // repeated saving adds no lines.
    return out.isEmpty() ? QString() : out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// A4 gives 2100 * 120 / 254 = 992.1 by 1403.1 units; landscape swaps the two.
QSizeF TBqGridRep::PageSizePx() const
{
    const double w = Page.PageWidth * pxPerTenthMm;
    const double h = Page.PageHeight * pxPerTenthMm;
    return Page.Landscape ? QSizeF(h, w) : QSizeF(w, h);
}

// The area bands are laid out in, relative to the turned page. A4 with margins of 100 has a body
// of 897.6 by 1308.7 units starting at 47.2, 47.2.
QRectF TBqGridRep::BodyRectPx() const
{
    const QSizeF size = PageSizePx();
    return QRectF(Page.LeftMargin * pxPerTenthMm, Page.TopMargin * pxPerTenthMm,
                  size.width() - (Page.LeftMargin + Page.RightMargin) * pxPerTenthMm,
                  size.height() - (Page.TopMargin + Page.BottomMargin) * pxPerTenthMm);
}

QFont TBqGridRep::CellFont(const TBqCell &aCell, double aPointScale) const
{
    QFont font(aCell.FontName);
    // The scale lets a caller cancel the painter's own scaling; see PaintPage.
    font.setPointSizeF(aCell.FontSize * aPointScale);
    font.setBold(aCell.Bold);
    font.setItalic(aCell.Italic);
    font.setUnderline(aCell.Underline);
    return font;
}

const TBqGridRep::Metrics &TBqGridRep::metricsOf(const TBqCell &aCell) const
{
    // Underline is left out as it does not change the measurements; paintCells sets it on its own
    // copy. An attribute that does change widths or heights must be added to this key.
    const QString key = QStringLiteral("%1|%2|%3%4")
                            .arg(aCell.FontName)
                            .arg(aCell.FontSize)
                            .arg(aCell.Bold)
                            .arg(aCell.Italic);
    if (Metrics *m = m_metrics.value(key))
        return *m;
    // Measured at 120 dots per inch: one unit of the layout.
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        // 120 / 0.0254 is 4724 dots per metre, so a 10 point font measures 10 * 120 / 72 = 16.7
        // units high.
        img.setDotsPerMeterX(qRound(120 / 0.0254));
        img.setDotsPerMeterY(qRound(120 / 0.0254));
        return img;
    }();
    auto *m = new Metrics;
    m->Font = CellFont(aCell);
    m->Fm = std::make_unique<QFontMetricsF>(m->Font, &device);
    // Entries are separate objects, so a reference handed out stays good while others are added.
    // It ends when LoadFromText or the destructor empties the cache.
    m_metrics.insert(key, m);
    return *m;
}

// Both BandHeight and paintCells break lines through this method with the cell's width, which
// keeps the measured height and the drawn lines in step.
QStringList TBqGridRep::WrapText(const TBqCell &aCell, const QString &aText, double aWidth) const
{
    QStringList result;
    const QFontMetricsF &fm = *metricsOf(aCell).Fm;
    // The 4 is the inset of 2 units on either side used in paintCells. At least 1 remains for very
    // narrow cells.
    const double room = qMax(1.0, aWidth - 4);
    // Line breaks in the text count even when word wrap is off, and an empty paragraph still gives
    // one empty line.
    for (const QString &para : aText.split(u'\n')) {
        QString rest = para;
        rest.remove(u'\r');
        if (!aCell.WordWrap || fm.horizontalAdvance(rest) <= room) {
            result << rest;
            continue;
        }
        while (!rest.isEmpty()) {
            // The longest head that fits, broken after a blank when there is one.
            int fit = 0;
            double w = 0;
            while (fit < rest.size()) {
                // Adds up single characters, so the sum can differ slightly from the width of the
                // whole text; hence the check below for a rest that fits after all.
                w += fm.horizontalAdvance(rest.at(fit));
                if (w > room)
                    break;
                ++fit;
            }
            if (fit >= rest.size()) {
                result << rest;
                break;
            }
            // The search starts at the first character that did not fit: if "alpha" just fits in
            // "alpha beta", the blank at 5 is found and the whole word stays on the line.
            int cut = rest.lastIndexOf(u' ', fit);
            // No blank, or one at the very start, would give no usable head. The word is then cut
            // where the room ends, by at least one character, so the loop always moves on.
            if (cut <= 0)
                cut = qMax(1, fit);
            result << rest.left(cut);
            rest = rest.mid(cut);
            // Blanks at the break are dropped so that the next line starts at a word.
            while (rest.startsWith(u' '))
                rest.remove(0, 1);
        }
    }
    return result;
}

double TBqGridRep::BandHeight(const TBqOutBand &aBand) const
{
    // Page break rows have a negative band and take no height.
    if (aBand.Band < 0 || aBand.Band >= int(Bands.size()))
        return 0;
    const TBqBand &band = Bands[size_t(aBand.Band)];
    double height = band.Height;
    // A row may hold fewer cells than its band, so both sizes limit the loop.
    for (size_t i = 0; i < band.Cells.size() && i < aBand.Cells.size(); ++i) {
        const TBqCell &cell = band.Cells[i];
        const QString &text = aBand.Cells[i].Text;
        if (!cell.AutoStretch || text.isEmpty())
            continue;
        const QFontMetricsF &fm = *metricsOf(cell).Fm;
        // One line always fits the designed height; only more lines stretch the band.
        if (!cell.WordWrap && !text.contains(u'\n'))
            continue;
        const int lines = int(WrapText(cell, text, cell.Width).size());
        // The 2 covers the 1 unit inset above and below the text. Three lines of 16 units with a
        // frame of 1 need 48 + 2 + 2 = 52.
        if (lines > 1)
            height = qMax(height, lines * fm.lineSpacing() + 2 + 2 * cell.FrameWidth);
    }
    // A band never gets higher than the body, so it always fits on a page of its own; text beyond
    // that is clipped.
    return qMin(height, BodyRectPx().height());
}

// Heights are measured on first request and kept in step with Output by index. Rows appended later
// are measured then, but a height already taken is not measured again until m_heights is cleared.
// The index must lie within Output.
double TBqGridRep::OutputHeight(int i) const
{
    if (m_heights.size() > Output.size())
        m_heights.clear(); // a new output
    while (m_heights.size() < Output.size())
        m_heights.push_back(float(BandHeight(Output[m_heights.size()])));
    return m_heights[size_t(i)];
}

std::vector<int> TBqGridRep::PageStarts() const
{
    // Page one always exists, even for an empty output.
    std::vector<int> starts{0};
    const double room = BodyRectPx().height();
    double y = 0;
    bool empty = true;
    for (int i = 0; i < int(Output.size()); ++i) {
        const TBqOutBand &out = Output[size_t(i)];
        // A break row ends a page that has bands. On a page still empty it only moves the start
        // past itself, so breaks in a row count once: band, break, break, band gives the starts 0
        // and 3.
        if (out.Band < 0) {
            if (!empty) {
                starts.push_back(i + 1);
                y = 0;
                empty = true;
            } else if (starts.back() == i) {
                starts.back() = i + 1; // a page begins with its first band
            }
            continue;
        }
        const double h = OutputHeight(i);
        // A band is not split: if it does not fit, it moves to the next page whole. The first band
        // of a page is placed without this test. The 0.001 absorbs rounding, as heights are kept
        // as float.
        if (!empty && y + h > room + 0.001) {
            starts.push_back(i);
            y = 0;
        }
        y += h;
        empty = false;
        // Bit 1 of AfterBand asks for a new page after the band, but not after the last row.
        if ((Bands[size_t(out.Band)].AfterBand & 1) && i + 1 < int(Output.size())) {
            starts.push_back(i + 1);
            y = 0;
            empty = true;
        }
    }
    // A break at the very end opens no empty page.
    while (starts.size() > 1 && starts.back() >= int(Output.size()))
        starts.pop_back();
    return starts;
}

void TBqGridRep::PaintPage(QPainter &p, int aPage, const std::vector<int> &aStarts, double aDpi)
{
    // aStarts must come from PageStarts for the present output; a page outside it draws nothing.
    if (aPage < 0 || aPage >= int(aStarts.size()))
        return;
    const int from = aStarts[size_t(aPage)];
    const int to = aPage + 1 < int(aStarts.size()) ? aStarts[size_t(aPage) + 1] : int(Output.size());
    const QRectF body = BodyRectPx();
    // The painter is scaled and the device also turns points into its own dots, so fonts would
    // grow twice. At 600 dpi the scale is 5 and a 10 point font is set as 2 points, which prints
    // as 10.
    const double pointScale = 120.0 / aDpi;
    p.save();
    p.scale(aDpi / 120.0, aDpi / 120.0);
    double y = body.top();
    QString fontKey;
    for (int i = from; i < to; ++i) {
        const TBqOutBand &out = Output[size_t(i)];
        if (out.Band < 0)
            continue;
        const TBqBand &band = Bands[size_t(out.Band)];
        // The same stored height that PageStarts used, so the bands of a page end within the body.
        const double h = OutputHeight(i);
        paintCells(p, band, out.Cells, body.left(), y, h, pointScale);
        y += h;
    }
    p.restore();
}

void TBqGridRep::paintCells(QPainter &p, const TBqBand &band, const std::vector<TBqOutCell> &aCells,
                            double aX, double aY, double aHeight, double aPointScale) const
{
    double x = aX;
    for (size_t c = 0; c < band.Cells.size(); ++c) {
        const TBqCell &cell = band.Cells[c];
        const QRectF rect(x, aY, cell.Width, aHeight);
        // Moved on before the drawing, since the rest uses rect alone.
        x += cell.Width;
        // White cells leave the ground as it is.
        if (cell.Color != white) {
            p.fillRect(rect, BqColor(cell.Color));
        }
        const QString text = c < aCells.size() ? aCells[c].Text : QString();
        if (!text.isEmpty()) {
            const Metrics &m = metricsOf(cell);
            const QFontMetricsF &fm = *m.Fm;
            // A copy, because the cached font is shared by other cells and must keep its unscaled
            // size.
            QFont font = m.Font;
            font.setPointSizeF(cell.FontSize * aPointScale);
            font.setUnderline(cell.Underline);
            p.setFont(font);
            p.setPen(BqColor(cell.FontColor));
            // These insets are counted on in WrapText (4 across) and BandHeight (2 down); change
            // them together.
            const QRectF inner = rect.adjusted(2, 1, -2, -1);
            // Turned text is one unwrapped line centred in the cell; the alignments are not used.
            if (cell.TextAngle != 0) {
                p.save();
                p.setClipRect(rect);
                p.translate(rect.center());
                // QPainter turns clockwise for positive angles, so the minus makes a positive
                // TextAngle turn counter-clockwise.
                p.rotate(-cell.TextAngle);
                const double w = fm.horizontalAdvance(text);
                // Puts the baseline where the line is centred: with ascent 13 and height 16 it
                // lies 5 below the middle, and the line runs from -8 to 8.
                p.drawText(QPointF(-w / 2, fm.ascent() - fm.height() / 2), text);
                p.restore();
            } else {
                const QStringList lines = WrapText(cell, text, cell.Width);
                const double textHeight = lines.size() * fm.lineSpacing();
                double ty = inner.top();
                // VAlign is 0 for top, 1 for bottom and 2 for middle; HAlign below follows the
                // same order with left, right and centre.
                if (cell.VAlign == 1)
                    ty = inner.bottom() - textHeight;
                else if (cell.VAlign == 2)
                    ty = inner.top() + (inner.height() - textHeight) / 2;
                // Clipping is set only when the lines are too high or one is too wide; the half
                // unit ignores rounding.
                bool clip = textHeight > inner.height() + 0.5;
                for (const QString &l : lines)
                    clip = clip || fm.horizontalAdvance(l) > inner.width();
                if (clip) {
                    p.save();
                    p.setClipRect(rect);
                }
                for (const QString &l : lines) {
                    double tx = inner.left();
                    if (cell.HAlign == 1)
                        tx = inner.right() - fm.horizontalAdvance(l);
                    else if (cell.HAlign == 2)
                        tx = inner.left() + (inner.width() - fm.horizontalAdvance(l)) / 2;
                    // drawText takes the baseline, so the ascent is added to the top of the line.
                    p.drawText(QPointF(tx, ty + fm.ascent()), l);
                    ty += fm.lineSpacing();
                    // Further lines would start below the cell.
                    if (ty > rect.bottom())
                        break;
                }
                if (clip)
                    p.restore();
            }
        }
        // Drawn last so that fill and text do not cover it. The pen is centred on the cell's edge,
        // half of it outside.
        if (cell.FrameWidth > 0) {
            QPen pen(BqColor(cell.FrameColor));
            pen.setWidthF(cell.FrameWidth);
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
            // drawRect would otherwise fill the cell with a brush left in the painter.
            p.setBrush(Qt::NoBrush);
            p.drawRect(rect);
        }
    }
}

void TBqGridRep::PaintDesign(QPainter &aPainter, int aBand, QPointF aAt, double aDpi) const
{
    if (aBand < 0 || aBand >= int(Bands.size()))
        return;
    const TBqBand &band = Bands[size_t(aBand)];
    std::vector<TBqOutCell> cells(band.Cells.size());
    // Shows the template text itself, such as "[name]", at the designed height without stretching.
    for (size_t c = 0; c < band.Cells.size(); ++c)
        cells[c].Text = band.Cells[c].Value;
    aPainter.save();
    aPainter.scale(aDpi / 120.0, aDpi / 120.0);
    // aAt is in layout units, as the painter is already scaled. The clip limits the height only,
    // the width being left practically open, and it narrows a clip set by the caller.
    aPainter.setClipRect(QRectF(aAt.x(), aAt.y(), 1e6, band.Height), Qt::IntersectClip);
    paintCells(aPainter, band, cells, aAt.x(), aAt.y(), band.Height, 120.0 / aDpi);
    aPainter.restore();
}

void TBqGridRep::SetupPrinter(QPrinter &aPrinter) const
{
    // Tenths of a millimetre to millimetres: 2100 becomes 210.
    const QSizeF size(Page.PageWidth / 10.0, Page.PageHeight / 10.0);
    QPageSize pageSize(size, QPageSize::Millimeter, Page.PageName);
    // The listed numbers replace the template's own measures with a standard format; other numbers
    // keep the measures.
    switch (Page.PaperSize) {
    case 1:
        pageSize = QPageSize(QPageSize::Letter);
        break;
    case 5:
        pageSize = QPageSize(QPageSize::Legal);
        break;
    case 8:
        pageSize = QPageSize(QPageSize::A3);
        break;
    case 11:
        pageSize = QPageSize(QPageSize::A5);
        break;
    default:
        break;
    }
    // The printer gets no margins because BodyRectPx already contains them.
    aPrinter.setPageLayout(QPageLayout(
        pageSize, Page.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    // Puts the origin at the corner of the paper, where the layout expects it.
    aPrinter.setFullPage(true);
    aPrinter.setDocName(Title);
}

bool TBqGridRep::Paint(QPagedPaintDevice *aDevice, int aFrom, int aTo)
{
    const QSizeF size(Page.PageWidth / 10.0, Page.PageHeight / 10.0);
    // The layout must be set before the painter begins, as the first page is opened then.
    aDevice->setPageLayout(QPageLayout(QPageSize(size, QPageSize::Millimeter, Page.PageName),
                                       Page.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(aDevice))
        return false;
    const std::vector<int> starts = PageStarts();
    // Page numbers count from 1, and 0 means no limit. From 2 to 3 gives first 1 and last 3, so
    // indexes 1 and 2 are drawn.
    const int first = aFrom > 0 ? aFrom - 1 : 0;
    const int last = aTo > 0 ? qMin(aTo, int(starts.size())) : int(starts.size());
    const double dpi = aDevice->logicalDpiY();
    for (int page = first; page < last; ++page) {
        // The device starts with a page open, so a new one is asked for only from the second on.
        if (page > first && !aDevice->newPage()) {
            painter.end();
            return false;
        }
        PaintPage(painter, page, starts, dpi);
    }
    return painter.end();
}

void TBqGridRep::SaveToPdf(const QString &aFileName, int aFrom, int aTo)
{
    SaveFileStream file(aFileName);
    bool ok;
    {
        QPdfWriter writer(file.Device());
        // At 1200 dots per inch PaintPage works with a scale of 10.
        writer.setResolution(1200);
        writer.setTitle(Title);
        writer.setCreator(QStringLiteral("Kelbase"));
        ok = Paint(&writer, aFrom, aTo);
    }
    // A failure of the file itself is not reported as a drawing error. Throwing here skips Commit.
    if (!ok && !file.Failed())
        throw EInOutError(QStringLiteral("%1: the pages cannot be drawn").arg(aFileName));
    file.Commit();
}

// Can throw EInOutError when it writes a PDF file, so a caller inside a Qt signal has to catch it,
// as Preview does.
void TBqGridRep::PrintOn(QPrinter *aPrinter, int aFrom, int aTo)
{
    // The preview draws on the same printer through its own engine: that is no file.
    if (aPrinter->outputFormat() == QPrinter::PdfFormat && !aPrinter->outputFileName().isEmpty() &&
        aPrinter->paintEngine()->type() == QPaintEngine::Pdf)
        SaveToPdf(aPrinter->outputFileName(), aFrom, aTo);
    else
        Paint(aPrinter, aFrom, aTo);
}

void TBqGridRep::Preview()
{
    QPrinter printer(QPrinter::HighResolution);
    SetupPrinter(printer);
    QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(Title);
    // Large enough to read a page: most of the screen, the whole page in view.
    if (QScreen *screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Seven tenths of the width, but at least 800 where the screen has that: 1920 gives 1344,
        // 1000 gives 800, and 600 gives the full 600.
        dialog.resize(qMax(area.width() * 7 / 10, qMin(area.width(), 800)), area.height() * 9 / 10);
    }
    if (auto *view = dialog.findChild<QPrintPreviewWidget *>())
        view->setZoomMode(QPrintPreviewWidget::FitInView);
    // A failed print to file is reported once the preview is closed, not thrown through Qt's own code.
    QString failure;
    // The signal can come more than once while the dialog is open; the last failure is the one
    // kept.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this, &failure](QPrinter *aPrinter) {
                         try {
                             PrintOn(aPrinter);
                         } catch (const EInOutError &e) {
                             failure = e.Message();
                         }
                     });
    if (BqShowModalHook)
        BqShowModalHook(&dialog);
    else
        dialog.exec();
    if (!failure.isEmpty())
        throw EInOutError(failure);
}

void TBqGridRep::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    SetupPrinter(printer);
    QPrintDialog dialog(&printer);
    bool accepted = false;
    // The hook returns nothing, so the answer is taken from the dialog's signal.
    QObject::connect(&dialog, &QDialog::accepted, &dialog, [&accepted] { accepted = true; });
    if (BqShowModalHook)
        BqShowModalHook(&dialog);
    else
        accepted = dialog.exec() == QDialog::Accepted;
    // Both numbers are 0 when no range was chosen, which Paint takes as all pages.
    if (accepted)
        PrintOn(&printer, printer.fromPage(), printer.toPage());
}

// ---------------------------------------------------------------------------------------------
// TBqUserRep

TBqUserRep::TBqUserRep(QObject *aParent) : TBqGridRep(aParent) {}

// Names are stored in lower case, so lookups ignore case, and setting a name again replaces its
// value. The text is what gets printed; type and number travel with it into the output cells.
void TBqUserRep::SetI(const QString &aName, qint64 aValue)
{
    m_values.insert(aName.toLower(), TBqValue{TBqValue::Integer, IntToStr(aValue), double(aValue)});
}

void TBqUserRep::SetS(const QString &aName, const QString &aValue)
{
    m_values.insert(aName.toLower(), TBqValue{TBqValue::String, aValue, 0});
}

void TBqUserRep::SetD(const QString &aName, double aDateTime)
{
    m_values.insert(aName.toLower(), TBqValue{TBqValue::Date, DateTimeToStr(aDateTime), aDateTime});
}

// aText is the form to show, for a rounded number for instance; if empty, the number is converted.
// The stored number stays exact either way.
void TBqUserRep::SetF(const QString &aName, double aValue, const QString &aText)
{
    m_values.insert(aName.toLower(),
                    TBqValue{TBqValue::Float, aText.isEmpty() ? FloatToStr(aValue) : aText, aValue});
}

// Null for a name that was not set. The pointer leads into the container, so use it before the
// next value is set.
const TBqValue *TBqUserRep::Value(const QString &aName) const
{
    auto it = m_values.constFind(aName.toLower());
    return it == m_values.constEnd() ? nullptr : &it.value();
}

// Replaces each bracketed name with the text of its value. With A set to 5 and B not set, "Sum:
// [A]/[B]" gives "Sum: 5/". Inserted texts are not searched for names again.
QString TBqUserRep::Fill(const QString &aText) const
{
    if (!aText.contains(u'['))
        return aText;
    QString out;
    out.reserve(aText.size());
    int i = 0;
    while (i < aText.size()) {
        const int open = aText.indexOf(u'[', i);
        if (open < 0) {
            out += QStringView(aText).mid(i);
            break;
        }
        const int close = aText.indexOf(u']', open + 1);
        // An opening bracket without its partner is ordinary text and is copied with the rest.
        if (close < 0) {
            out += QStringView(aText).mid(i);
            break;
        }
        out += QStringView(aText).mid(i, open - i);
        const QString name = aText.mid(open + 1, close - open - 1);
        if (const TBqValue *v = Value(name))
            out += v->Text;
        i = close + 1;
    }
    return out;
}

// Adds one row for the first band with this name; a name that matches no band adds nothing. Values
// are copied now, so they have to be set before the call, and later changes do not touch rows
// already added.
void TBqUserRep::AddBands(const QString &aName, void *, bool)
{
    for (int b = 0; b < int(Bands.size()); ++b) {
        const TBqBand &band = Bands[size_t(b)];
        if (band.Name.compare(aName, Qt::CaseInsensitive) != 0)
            continue;
        TBqOutBand out;
        out.Band = b;
        out.Cells.resize(band.Cells.size());
        for (size_t c = 0; c < band.Cells.size(); ++c) {
            const TBqCell &cell = band.Cells[c];
            TBqOutCell &o = out.Cells[c];
            // A cell that is just one field keeps the value's type and number besides its text. A
            // mixed text gets only the filled text.
            if (!cell.LoneName.isEmpty()) {
                if (const TBqValue *v = Value(cell.LoneName)) {
                    o.Text = v->Text;
                    o.Type = v->Type;
                    o.Number = v->Number;
                }
            } else {
                o.Text = Fill(cell.Value);
            }
        }
        Output.push_back(std::move(out));
        return;
    }
}

void TBqUserRep::PageBreak()
{
    // A row left at its defaults is the page break mark: PageStarts knows it by its negative band.
    Output.push_back(TBqOutBand());
}

void TBqUserRep::DeleteBands()
{
    // The values set by name are kept for the next fill.
    TBqGridRep::DeleteBands();
}

// Shared by the exports.
void BqLog(const QString &aText)
{
    log(aText);
}
