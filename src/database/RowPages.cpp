/*
 * Holds a limited number of pages of rows, and apart from them the bounds of pages and which
 * neighbours were read from one another. Storing may push out the rows of a distant page, but its
 * bounds and joins remain until `dropFrom` or `clear`.
 */
#include "RowPages.h"

#include <cstdlib>

void RowPages::clear()
{
    m_pages.clear();
    m_bounds.clear();
    m_joined.clear();
}

// Null for a page not held and for an offset past the end of a short page. The pointer lasts only
// until that page is replaced or dropped.
const RowPages::Row* RowPages::row(int index) const
{
    if (index < 0)
        return nullptr;
    const auto page = m_pages.find(pageOf(index));
    if (page == m_pages.end())
        return nullptr;
    const int offset = index - firstRowOf(page->first);
    return offset < page->second.size() ? &page->second[offset] : nullptr;
}

QList<RowPages::Row> RowPages::rowsOf(int page) const
{
    const auto found = m_pages.find(page);
    return found == m_pages.end() ? QList<Row>() : found->second;
}

void RowPages::store(int page, QList<Row> rows, int near)
{
    m_pages[page] = std::move(rows);
    const int nearPage = pageOf(near);
    while (int(m_pages.size()) > m_maxPages) {
        // The farthest page is the first or the last one held; the page just read stays.
        auto first = m_pages.begin();
        auto last = std::prev(m_pages.end());
        if (first->first == page)
            ++first;
        else if (last->first == page)
            --last;
        // With room for three, storing page 7 near itself beside 4, 5 and 6 compares distances 3
        // and 1 and drops 4; on a tie the lower page goes.
        m_pages.erase(std::abs(first->first - nearPage) >= std::abs(last->first - nearPage) ? first : last);
    }
}

void RowPages::store(int page, QList<Row> rows, const Bounds& bounds, ReadFrom from, int near)
{
    m_bounds[page] = bounds;
    // A page read afresh keeps only the neighbour it was read from.
    m_joined.erase(page - 1);
    // An entry n joins pages n and n + 1. Page 5 read from page 4 loses entries 4 and 5 and
    // regains 4, so page 6 no longer counts as joined to it.
    m_joined.erase(page);
    if (from == ReadFrom::Previous)
        m_joined.insert(page - 1);
    else if (from == ReadFrom::Next)
        m_joined.insert(page);
    store(page, std::move(rows), near);
}

void RowPages::dropFrom(int page)
{
    m_pages.erase(m_pages.lower_bound(page), m_pages.end());
    m_bounds.erase(m_bounds.lower_bound(page), m_bounds.end());
    // Entry page - 1 goes too, as it joins the last page kept to the first one dropped.
    m_joined.erase(m_joined.lower_bound(page - 1), m_joined.end());
}

const RowPages::Bounds* RowPages::bounds(int page) const
{
    const auto found = m_bounds.find(page);
    return found == m_bounds.end() ? nullptr : &found->second;
}

// With bounds for pages 2 and 5, page 4 gives 2, page 5 gives 5 and page 1 gives -1.
int RowPages::knownAtOrBelow(int page) const
{
    auto found = m_bounds.upper_bound(page);
    return found == m_bounds.begin() ? -1 : std::prev(found)->first;
}

int RowPages::knownAbove(int page) const
{
    const auto found = m_bounds.upper_bound(page);
    return found == m_bounds.end() ? -1 : found->first;
}
