/*
 * Shows one set of figures twice, as a bar chart and as a table, and exports it to a file.
 * showFigures keeps a copy in m_figures, from which the table, the chart and the export all read,
 * so the three agree. The first column holds the categories and each further column becomes one
 * set of bars. Every call rebuilds table and chart from the start.
 */
#include "FigurePanel.h"

#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/logic/TableFile.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Whole numbers keep their plain form, so 3 shows as "3" but 3.0 as "3.0". A null gives an empty
// cell, which keeps "no value" apart from zero.
QString shown(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'f', 1);
    return value.toString();
}

// Whole-number ticks of 1, 2 or 5 times a power of ten, at most six of them.
double tickStep(double largest)
{
    // Tries 1, 2, 5, 10, 20 and so on until the largest value spans at most six steps. For 37, a
    // step of 5 gives 7.4 and is too small; 10 gives 3.7 and is returned.
    double step = 1;
    for (double power = 1;; power *= 10)
        for (const double factor : {1.0, 2.0, 5.0}) {
            step = factor * power;
            if (largest / step <= 6)
                return step;
        }
}

} // namespace

FigurePanel::FigurePanel(const Texts& texts, Bars bars, QWidget* parent)
    : QWidget(parent), m_texts(texts), m_bars(bars), m_chart(new QChart)
{
    const QString name = QString::fromLatin1(texts.name);
    setObjectName(name + "Panel");

    m_chart->setTitle(texts.title);
    // The view takes ownership of the chart, which was created without a parent.
    auto* view = new QChartView(m_chart, this);
    view->setObjectName(name + "Chart");
    view->setAccessibleName(texts.title);
    view->setAccessibleDescription(texts.description);
    view->setRenderHint(QPainter::Antialiasing);
    // The table beside it holds the same figures for the keyboard and screen readers.
    view->setFocusPolicy(Qt::NoFocus);

    m_table = new QTableWidget(this);
    m_table->setObjectName(name + "Table");
    m_table->setAccessibleName(texts.title);
    m_table->setAccessibleDescription(texts.description);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Lets Tab leave the table for the next control instead of walking through its cells.
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // As wide as its figures, so that the chart keeps the room for its labels.
    m_table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);

    const QString exportName = "Export" + name + "Button";
    QPushButton* exportButton = Controls::button(this, exportName.toLatin1().constData(), texts.exportLabel);
    connect(exportButton, &QPushButton::clicked, this, &FigurePanel::ExportButtonClick);

    auto* side = new QVBoxLayout;
    side->addWidget(m_table);
    side->addWidget(exportButton, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(view, 1);
    layout->addLayout(side);
}

void FigurePanel::showFigures(const FigureTable& figures)
{
    m_figures = figures;
    fillTable();
    drawChart();
}

void FigurePanel::fillTable()
{
    // Removes the old items and headings but not the dimensions, which are set anew below.
    m_table->clear();
    m_table->setColumnCount(int(m_figures.header.size()));
    m_table->setHorizontalHeaderLabels(m_figures.header);
    m_table->setRowCount(int(m_figures.rows.size()));
    for (int r = 0; r < m_figures.rows.size(); ++r) {
        const QVariantList& row = m_figures.rows[r];
        for (int c = 0; c < row.size(); ++c) {
            auto* item = new QTableWidgetItem(shown(row[c]));
            // The first column holds the category names and keeps the default alignment.
            if (c > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(r, c, item);
        }
    }
}

void FigurePanel::drawChart()
{
    // Deletes the old series. Axes are not removed with them, and removeAxis hands each one back
    // to the caller, hence the delete; otherwise every redraw would add another pair.
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }

    // Horizontal bars run from the bottom up: the largest goes last, to stand on top.
    QList<QVariantList> rows = m_figures.rows;
    if (m_bars == Bars::Horizontal)
        std::reverse(rows.begin(), rows.end());

    QAbstractBarSeries* series = nullptr;
    if (m_bars == Bars::Horizontal)
        series = new QHorizontalBarSeries;
    else
        series = new QBarSeries;
    QStringList categories;
    double largest = 0;
    for (const QVariantList& row : rows)
        categories << row.value(0).toString();
    for (int c = 1; c < m_figures.header.size(); ++c) {
        auto* set = new QBarSet(m_figures.header[c]);
        for (const QVariantList& row : rows) {
            // A null becomes 0 here, so a month without a value has no visible bar while its table
            // cell is empty.
            const double value = row.value(c).toDouble();
            set->append(value);
            largest = std::max(largest, value);
        }
        series->append(set);
    }
    m_chart->addSeries(series);
    // With two columns there is a single set of bars, which the title already describes.
    m_chart->legend()->setVisible(m_figures.header.size() > 2);

    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    // Twelve months side by side leave too little width for labels written across.
    if (m_bars == Bars::Vertical)
        categoryAxis->setLabelsAngle(-90);
    auto* valueAxis = new QValueAxis;
    // The floor of 1 gives a chart of nothing but zeros a proper axis from 0 to 1.
    const double step = tickStep(std::max(largest, 1.0));
    // Rounds the end of the axis up to a full step: 37 with a step of 10 gives 10 * 4 = 40.
    valueAxis->setRange(0, step * std::ceil(std::max(largest, 1.0) / step));
    valueAxis->setTickType(QValueAxis::TicksDynamic);
    valueAxis->setTickAnchor(0);
    valueAxis->setTickInterval(step);
    valueAxis->setLabelFormat("%d");
    const bool horizontal = m_bars == Bars::Horizontal;
    m_chart->addAxis(categoryAxis, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    m_chart->addAxis(valueAxis, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    // A series can be attached only to axes that the chart already holds, so this follows
    // addSeries and addAxis.
    series->attachAxis(categoryAxis);
    series->attachAxis(valueAxis);
}

void FigurePanel::ExportButtonClick()
{
    QString filter;
    // The chosen filter comes back through the last argument and helps settle the file name below.
    const QString chosen = Dialogs::saveFileName(m_texts.exportLabel, m_texts.fileName, TableFile::kFilters, &filter);
    if (chosen.isEmpty())
        return;
    try {
        TableFile file(TableFile::nameForFilter(chosen, filter));
        file.writeHeader(m_figures.header);
        // Writes the stored values, not the rounded texts of the table.
        for (const QVariantList& row : std::as_const(m_figures.rows))
            file.writeRow(row);
        // Comes after the last row, so an exception while writing skips it and ends in the error
        // box.
        file.commit();
    } catch (const std::runtime_error& error) {
        Dialogs::error(QString::fromUtf8(error.what()));
    }
}
