#include "RowPages.h"

#include <cstdlib>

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
        m_pages.erase(std::abs(first->first - nearPage) >= std::abs(last->first - nearPage) ? first : last);
    }
}
