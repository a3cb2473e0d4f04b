#include "QueryGrid.h"

#include "Dialogs.h"
#include "database/DbError.h"
#include "database/Query.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <utility>

namespace {

const QString kRowMarker = QStringLiteral("\u25B6");

// Rows carry no titles, so the vertical header only paints the marker. Painting it
// here (not as header data) keeps a move from re-measuring the header's sections.
class RowMarkerHeader : public QHeaderView
{
public:
    RowMarkerHeader(const QueryTableModel& rows, QWidget* parent) : QHeaderView(Qt::Vertical, parent), m_rows(rows)
    {
    }

    // Repaints the marker where it was and where the query's current row is now: a
    // move repaints two sections, not the header.
    void followMarker()
    {
        const Query& query = m_rows.query();
        const int marked = query.rowCount() > 0 ? m_rows.modelRow(query.position()) : -1;
        for (const int section : {m_marked, marked})
            if (section >= 0 && section < count())
                updateSection(section);
        m_marked = marked;
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        const Query& query = m_rows.query();
        if (query.rowCount() > 0 && logicalIndex == m_rows.modelRow(query.position())) {
            painter->setPen(palette().color(QPalette::ButtonText));
            painter->drawText(rect, Qt::AlignCenter, kRowMarker);
        }
    }

private:
    const QueryTableModel& m_rows;
    int m_marked = -1;
};

// The titles are not highlighted (whole rows are selected, which would highlight
// every title): a move leaves them as they are, where Qt would repaint them all.
class TitleHeader : public QHeaderView
{
public:
    explicit TitleHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setHighlightSections(false);
    }

protected:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override
    {
        if (highlightSections())
            QHeaderView::selectionChanged(selected, deselected);
    }
};

// Qt repaints a scroll bar at every change of its value; over a long list the slider
// moves a pixel every few hundred rows, so a move repaints the bar only when what it
// shows changes: the slider's place and length, or an end reached or left. When only
// the slider changed (a move, a page read), only its old and new places are painted: a
// bar painted whole fills more lines than Qt's raster engine paints on this thread (it
// hands them to its thread pool, whose wake-up cost a third of a move).
class ListScrollBar : public QScrollBar
{
public:
    explicit ListScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

protected:
    void sliderChange(SliderChange change) override
    {
        if (change != SliderValueChange && change != SliderRangeChange) {
            QScrollBar::sliderChange(change);
            return;
        }
        const Look now = look();
        if (now == m_painted)
            return;
        if (now.atMinimum != m_painted.atMinimum || now.atMaximum != m_painted.atMaximum ||
            m_painted.slider.isNull()) {
            QScrollBar::sliderChange(change);
            return;
        }
        // The style's slider draws a pixel or two beyond its rectangle (outline, shadow).
        const int margin = 2;
        update(m_painted.slider.united(now.slider).adjusted(-margin, -margin, margin, margin) & rect());
    }
    void paintEvent(QPaintEvent* event) override
    {
        m_painted = look();
        QScrollBar::paintEvent(event);
    }

private:
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }

    Look m_painted{QRect(), true, true};
};

// Paints a cell as the style does (background, selection, focus) and then its text, on
// one line and elided at the right. The style would lay the text out several times to
// place and elide it: the part of a move that grows with the columns shown.
class CellPainter : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QString text = std::exchange(cell.text, QString());
        const QWidget* view = cell.widget;
        const QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);
        if (text.isEmpty())
            return;
        QPalette::ColorGroup group =
            cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(cell.state & QStyle::State_Active))
            group = QPalette::Inactive;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QRect inner = cell.rect.adjusted(margin, 0, -margin, 0);
        // The line's place in the cell as the style puts it: its top on a whole pixel.
        const QRect area = QStyle::alignedRect(cell.direction, cell.displayAlignment,
                                               QSize(inner.width(), cell.fontMetrics.height()), inner);
        painter->save();
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(
            group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(
            area, int(cell.displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine,
            cell.fontMetrics.elidedText(text, cell.textElideMode, area.width()));
        painter->restore();
    }
};

} // namespace

const QString QueryGrid::kReadFailedText =
    QStringLiteral("The connection to the database is lost; the list shows what it had read.");

QueryGrid::QueryGrid(QWidget* parent, const char* name, const QString& label, Query& query,
                     QList<QueryTableModel::Column> columns)
    : QTableView(parent), m_model(new QueryTableModel(query, std::move(columns), this)),
      m_readFailedLine(new QLabel(kReadFailedText, this))
{
    setObjectName(QString::fromLatin1(name));
    setAccessibleName(label);
    setVerticalHeader(new RowMarkerHeader(*m_model, this));
    setHorizontalHeader(new TitleHeader(this));
    // A scroll bar set in place of the view's own loses the view's connections to it.
    auto* bar = new ListScrollBar(this);
    setVerticalScrollBar(bar);
    connect(bar, &QScrollBar::actionTriggered, this, &QueryGrid::verticalScrollbarAction);
    connect(bar, &QScrollBar::valueChanged, this, &QueryGrid::verticalScrollbarValueChanged);
    setModel(m_model);
    // The view lays out and repaints every row shown when the number of rows changes;
    // rows read after the last one (a page) change nothing shown above them. QTableView
    // makes that connection by its signature, so only the same form undoes it.
    disconnect(verticalHeader(), SIGNAL(sectionCountChanged(int,int)), this, SLOT(rowCountChanged(int,int)));
    connect(verticalHeader(), &QHeaderView::sectionCountChanged, this, &QueryGrid::followRowCount);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first) { m_rowsAppended = first == m_model->rowCount(); });
    setItemDelegate(new CellPainter(this));
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance(kRowMarker) + 12);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The model has already taken the new rows (and the view with them) when the query reports a move.
    connect(&query, &Query::changed, this, &QueryGrid::followQuery);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { moveQuery(current); });

    m_readFailedLine->setObjectName(QString::fromLatin1(name) + "ReadFailed");
    m_readFailedLine->setWordWrap(true);
    m_readFailedLine->setAutoFillBackground(true);
    m_readFailedLine->setBackgroundRole(QPalette::ToolTipBase);
    m_readFailedLine->setForegroundRole(QPalette::ToolTipText);
    m_readFailedLine->setMargin(3);
    m_readFailedLine->hide();
    connect(m_model, &QueryTableModel::readFailedChanged, this, [this](bool failed) {
        m_readFailedLine->setVisible(failed);
        placeReadFailedLine();
    });
}

void QueryGrid::followRowCount(int oldCount, int newCount)
{
    const bool appended = std::exchange(m_rowsAppended, false);
    if (!appended || newCount <= oldCount || !isVisible()) {
        rowCountChanged(oldCount, newCount);
        return;
    }
    // The scroll bar's range and the marker's length follow at once; of the rows only
    // those that come into view are painted.
    updateGeometries();
    const int top = rowViewportPosition(oldCount);
    if (top < viewport()->height())
        viewport()->update(0, top, viewport()->width(), viewport()->height() - top);
}

void QueryGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    placeReadFailedLine();
}

void QueryGrid::placeReadFailedLine()
{
    const int frame = frameWidth();
    const int width = this->width() - 2 * frame;
    const int height = m_readFailedLine->heightForWidth(width);
    m_readFailedLine->setGeometry(frame, this->height() - frame - height, width, height);
    m_readFailedLine->raise();
}

void QueryGrid::setTitlesVisible(bool visible)
{
    horizontalHeader()->setVisible(visible);
}

void QueryGrid::setRowMarkerVisible(bool visible)
{
    verticalHeader()->setVisible(visible);
}

void QueryGrid::setColumnChars(std::initializer_list<int> chars)
{
    int column = 0;
    for (const int n : chars)
        setColumnWidth(column++, fontMetrics().averageCharWidth() * n + 12);
}

void QueryGrid::setVisibleRows(int rows)
{
    const int titles = horizontalHeader()->isVisibleTo(this) ? horizontalHeader()->sizeHint().height() : 0;
    setMinimumHeight(titles + verticalHeader()->defaultSectionSize() * rows + 2 * frameWidth() + 2);
}

void QueryGrid::setWindowRows(int rows)
{
    m_model->setWindowRows(rows);
    followQuery();
}

int QueryGrid::pageRows() const
{
    return std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
}

QModelIndex QueryGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    Query& query = m_model->query();
    try {
        const int current = m_model->queryRow(std::max(0, currentIndex().row()));
        const bool control = modifiers & Qt::ControlModifier;
        if (action == MoveEnd && control) {
            query.last();
        } else if (action == MoveHome && control) {
            m_model->showQueryRow(0);
        } else if (action == MoveDown || action == MovePageDown) {
            if (query.canFetchMore() && current + pageRows() >= query.rowCount())
                query.fetchMore();
            m_model->showQueryRow(std::min(current + pageRows(), query.rowCount() - 1));
        } else if (action == MoveUp || action == MovePageUp) {
            m_model->showQueryRow(std::max(current - pageRows(), 0));
        }
        // A walk of a few rows reads the pages it passes from their neighbours; where
        // the list's rows moved meanwhile, the row to land on moves with them.
        const QModelIndex target = QTableView::moveCursor(action, modifiers);
        if (!target.isValid() || target.row() == currentIndex().row())
            return target;
        const int row = query.prepareMove(m_model->queryRow(target.row()));
        m_model->showQueryRow(row);
        return m_model->index(m_model->modelRow(row), target.column());
    } catch (const DbError& error) {
        Dialogs::error(error);
    }
    return QTableView::moveCursor(action, modifiers);
}

void QueryGrid::verticalScrollbarValueChanged(int value)
{
    // The bar spans the window; at either end of it the window moves on by half its
    // rows, and the bar with it, so that the same rows stay in view.
    QScrollBar* bar = verticalScrollBar();
    const int unit = verticalScrollMode() == ScrollPerPixel ? verticalHeader()->defaultSectionSize() : 1;
    const int half = m_model->windowRows() / 2;
    const int first = m_model->firstRow();
    if (value == bar->maximum() && m_model->rowCount() == m_model->windowRows() && m_model->rowsAfterWindow()) {
        Query& query = m_model->query();
        try {
            if (first + m_model->rowCount() >= query.rowCount() && query.canFetchMore())
                query.fetchMore();
        } catch (const DbError& error) {
            Dialogs::error(error);
        }
        m_model->moveWindowTo(first + half);
        bar->setValue(value - (m_model->firstRow() - first) * unit);
    } else if (value == bar->minimum() && first > 0) {
        m_model->moveWindowTo(first - half);
        bar->setValue(value + (first - m_model->firstRow()) * unit);
    }
    QTableView::verticalScrollbarValueChanged(bar->value());
}

void QueryGrid::followQuery()
{
    static_cast<RowMarkerHeader*>(verticalHeader())->followMarker();
    Query& query = m_model->query();
    if (query.rowCount() == 0)
        return;
    m_model->showQueryRow(query.position());
    const int row = m_model->modelRow(query.position());
    if (currentIndex().row() == row && selectionModel()->isRowSelected(row))
        return;
    selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void QueryGrid::moveQuery(const QModelIndex& current)
{
    if (!current.isValid())
        return;
    // A move runs the window's follow-up handlers; a database error there ends
    // the move like any other command.
    try {
        m_model->query().seek(m_model->queryRow(current.row()));
    } catch (const DbError& error) {
        Dialogs::error(error);
    }
}
