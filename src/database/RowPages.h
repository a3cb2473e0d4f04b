#pragma once

#include <QList>
#include <QVariant>
#include <map>

// The rows of a result set that have been read, kept as pages of equal size by
// their position in the result. Rows between pages may be missing; a bounded
// number of pages is kept, the ones farthest from where the reader stands are
// dropped first, so holding a list costs the same whatever its length.
class RowPages
{
public:
    using Row = QVariantList;
    static constexpr int kPageRows = 64;

    explicit RowPages(int maxPages = 256) : m_maxPages(maxPages) {}

    void clear() { m_pages.clear(); }
    static int pageOf(int row) { return row / kPageRows; }
    static int firstRowOf(int page) { return page * kPageRows; }

    // nullptr when the row's page has not been read (or has been dropped).
    const Row* row(int index) const;
    bool hasPage(int page) const { return m_pages.count(page) > 0; }
    // Stores a page, then drops the pages farthest from `near` beyond the bound.
    void store(int page, QList<Row> rows, int near);

private:
    std::map<int, QList<Row>> m_pages;
    int m_maxPages;
};
