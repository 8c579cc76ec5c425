// The pages of a report on screen: a scrolling column of pages, each painted by the engine's
// paint routine when it comes into view; nothing is kept per page.
#pragma once

#include <QPointer>
#include <QScrollArea>

class TBqGridRep;

class TBqPageView : public QScrollArea
{
public:
    explicit TBqPageView(QWidget *aParent = nullptr);

    // The report shown (not owned; forgotten when it is freed).
    void SetReport(TBqGridRep *aReport);
    TBqGridRep *Report() const { return m_report; }
    // Takes the report's pages again (after a fill or a load).
    void Refresh();
    // The pages' count as last laid out.
    int PageCount() const { return m_pages; }
    // A page's place in the scrolled widget (0-based).
    QRect PageRect(int aPage) const;
    static constexpr int gap = 8; // between pages and around them

private:
    friend class TBqPageCanvas;
    QSize pageSize() const;
    QPointer<TBqGridRep> m_report;
    int m_pages = 0;
};
