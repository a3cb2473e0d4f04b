#pragma once

#include <QList>
#include <QVariant>
#include <map>
#include <set>

// The rows of a result set that have been read, kept as pages of equal size by
// their position in the result. Rows between pages may be missing; a bounded
// number of pages is kept, the ones farthest from where the reader stands are
// dropped first, so holding a list costs the same whatever its length.
//
// For a list read by its order key, each page read also leaves its first and last
// key (kept when its rows are dropped), so that the pages next to it can be read
// after or before it, and whether it was read from its neighbour: two pages read one
// from the other hold every row between them, none twice.
class RowPages
{
public:
    using Row = QVariantList;
    static constexpr int kPageRows = 64;

    // The keys at the two ends of a page, as read.
    struct Bounds {
        QVariant first;
        QVariant last;
    };
    // How a page was read: after the last key of the page before it, before the first
    // key of the page after it, or on its own (from an estimated key).
    enum class ReadFrom { Previous, Next, Itself };

    explicit RowPages(int maxPages = 256) : m_maxPages(maxPages) {}

    void clear();
    static int pageOf(int row) { return row / kPageRows; }
    static int firstRowOf(int page) { return page * kPageRows; }

    // nullptr when the row's page has not been read (or has been dropped), or when the
    // page holds no row there. An empty row stands for one that was not found.
    const Row* row(int index) const;
    bool hasPage(int page) const { return m_pages.count(page) > 0; }
    // The page's rows, empty when not held.
    QList<Row> rowsOf(int page) const;
    // Stores a page, then drops the pages farthest from `near` beyond the bound.
    void store(int page, QList<Row> rows, int near);
    // Stores a page read by key, with its bounds and the neighbour it was read from.
    void store(int page, QList<Row> rows, const Bounds& bounds, ReadFrom from, int near);
    // Forgets every page from `page` on, rows and bounds.
    void dropFrom(int page);

    // The bounds of a page read since the last clear; nullptr when never read.
    const Bounds* bounds(int page) const;
    // The nearest page at or below `page` (or above it) whose bounds are known; -1 when none.
    int knownAtOrBelow(int page) const;
    int knownAbove(int page) const;
    // Whether `page` and `page + 1` were read one from the other.
    bool joined(int page) const { return m_joined.count(page) > 0; }

private:
    std::map<int, QList<Row>> m_pages;
    std::map<int, Bounds> m_bounds;
    std::set<int> m_joined;
    int m_maxPages;
};
