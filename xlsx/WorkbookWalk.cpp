#include "xlsx/internal/WorkbookImpl.h"
#include "xlsx/package/ThreadPool.h"

namespace xlsx {

WorkbookImpl::~WorkbookImpl() { m_background.cancel(); }

void WorkbookImpl::setAsideOtherSheets(const WorksheetImpl& loading)
{
    for (auto* sheet : sheetImpls)
        if (sheet != &loading && sheet->loadedSize() > options.setAsideSheetsAbove)
            sheet->park(ThreadPool::shared());
}

void WorkbookImpl::setWalkOrder(const std::vector<std::size_t>& sheets)
{
    finishBackground();
    m_walkOrder.clear();
    for (const std::size_t index : sheets)
        m_walkOrder.push_back(sheetImpls.at(index));
    m_walkNext = 0;
}

void WorkbookImpl::finishBackground()
{
    struct Release {
        std::vector<WorksheetImpl*>& sheets;
        ~Release()
        {
            for (auto* sheet : sheets)
                sheet->setInBackground(false);
            sheets.clear();
        }
    } release{m_inBackground};
    m_background.finish();
}

WorksheetImpl* WorkbookImpl::expectedSheet() const
{
    return m_walkNext < m_walkOrder.size() ? m_walkOrder[m_walkNext] : nullptr;
}

// Before a sheet reads its XML: the sheet the walk expects sets the others aside once
// it has been read (sheetLoaded); any other sheet does it now, as without a walk order.
void WorkbookImpl::sheetLoading(const WorksheetImpl& sheet)
{
    finishBackground();
    if (&sheet != expectedSheet())
        setAsideOtherSheets(sheet);
}

// The sheet the walk expects has been read: while it is walked here, the others are
// set aside and then the next one read, on the pool. One task does both, one after
// the other, so that memory holds the sheet walked, and one more sheet's XML at most
// twice over (being rewritten or being read).
void WorkbookImpl::sheetLoaded(const WorksheetImpl& sheet)
{
    if (&sheet != expectedSheet())
        return;
    ++m_walkNext;
    WorksheetImpl* next = expectedSheet();
    if (next == &sheet)
        next = nullptr;
    std::vector<WorksheetImpl*> setAside;
    for (auto* other : sheetImpls)
        if (other != &sheet && other != next && !other->isWalking()
            && other->loadedSize() > options.setAsideSheetsAbove)
            setAside.push_back(other);
    if (setAside.empty() && !next)
        return;
    m_inBackground = setAside;
    if (next)
        m_inBackground.push_back(next);
    for (auto* handed : m_inBackground)
        handed->setInBackground(true);
    ThreadPool& pool = ThreadPool::shared();
    m_background.start(pool, [setAside, next, &pool] {
        for (auto* other : setAside)
            other->park(pool);
        if (next)
            next->readAhead();
    });
}

} // namespace xlsx
