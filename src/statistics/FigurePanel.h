#pragma once

#include "statistics/logic/StatisticsFigures.h"

#include <QWidget>

class QChart;
class QPushButton;
class QTableWidget;

// One chart of the statistics window with its figures beside it as a table that a
// screen reader can read, and an Export button that saves the table as CSV or .xlsx.
class FigurePanel : public QWidget
{
    Q_OBJECT

public:
    struct Texts {
        const char* name;     // prefix of the controls' names: "Placements"
        QString title;        // of the chart and the table
        QString description;  // what the figures count, for screen readers
        QString exportLabel;  // the Export button's text
        QString fileName;     // suggested for the file
    };
    enum class Bars { Vertical, Horizontal };

    FigurePanel(const Texts& texts, Bars bars, QWidget* parent = nullptr);

    // Shows the figures in the chart and the table; Export saves these.
    void showFigures(const FigureTable& figures);

    void ExportButtonClick();

private:
    void fillTable();
    void drawChart();

    Texts m_texts;
    Bars m_bars;
    FigureTable m_figures;
    QChart* m_chart;
    QTableWidget* m_table;
};
