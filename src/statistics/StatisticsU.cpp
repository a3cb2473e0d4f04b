/*
 * Shows five sets of statistics on tabs, each in its own FigurePanel. The constructor sets up only
 * the empty panels with their texts and bar direction; FormShow reads all figures in one go and
 * hands each panel its part. A failed read closes the window and passes the error on.
 */
#include "StatisticsU.h"

#include "FigurePanel.h"
#include "statistics/logic/StatisticsFigures.h"
#include "database/DbError.h"
#include "ui/Controls.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// The clock is kept as a function and called at each showing, so the months move on while the
// window object lives. It gives the time in UTC.
TStatistics::TStatistics()
    : Window("TStatistics", "Statistics"), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    using Bars = FigurePanel::Bars;
    // The panels are created without a parent; addTab below gives them to the tab widget, which
    // then owns them.
    m_placements = new FigurePanel({"Placements", "Placements per month",
                                    "Accepted requests in each of the last 12 months", "Export placements",
                                    "placements-per-month.csv"},
                                   Bars::Vertical);
    m_decisions = new FigurePanel({"Decisions", "Accepted and rejected per month",
                                   "Accepted and rejected requests in each of the last 12 months",
                                   "Export decisions", "decisions-per-month.csv"},
                                  Bars::Vertical);
    m_openPositions = new FigurePanel({"OpenPositions", "Open positions by city",
                                       "Open positions of employers whose accounts are active, "
                                       "the 15 cities with the most",
                                       "Export open positions", "open-positions-by-city.csv"},
                                      Bars::Horizontal);
    m_waiting = new FigurePanel({"Waiting", "Job seekers waiting by requested job",
                                 "Job seekers not yet placed, the 15 requested jobs with the most",
                                 "Export waiting job seekers", "job-seekers-waiting.csv"},
                                Bars::Horizontal);
    m_daysToDecision = new FigurePanel({"DaysToDecision", "Median days from request to decision",
                                        "The median number of days between a request and its decision, for "
                                        "the decisions of each of the last 12 months; empty when there were none",
                                        "Export days to decision", "days-to-decision.csv"},
                                       Bars::Vertical);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("Tabs");
    m_tabs->setAccessibleName("Statistics");
    m_tabs->addTab(m_placements, "Placements");
    m_tabs->addTab(m_decisions, "Accepted and rejected");
    m_tabs->addTab(m_openPositions, "Open positions");
    m_tabs->addTab(m_waiting, "Waiting job seekers");
    m_tabs->addTab(m_daysToDecision, "Days to decision");

    auto* closeButton = Controls::button(this, "CloseButton", "Close");
    setCancelButton(closeButton);
    connect(closeButton, &QPushButton::clicked, this, &TStatistics::CloseButtonClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
    resize(960, 560);
}

void TStatistics::FormShow()
{
    StatisticsFigures figures;
    try {
        // A single moment serves all the figures, so panels that cover the last 12 months cannot
        // disagree about which months those are, even if the month turns during the read. No panel
        // is touched until everything has been read.
        figures = StatisticsFigures::read(m_clock());
    } catch (const DbError&) {
        // Rather no window than one that shows the figures of an earlier showing.
        closeWith(2);
        // The error goes on to the caller once the window has been told to close, so the panels
        // below are not filled.
        throw;
    }
    // Each showing starts on the placements, whichever tab was open last.
    m_tabs->setCurrentIndex(0);
    m_placements->showFigures(figures.placements);
    m_decisions->showFigures(figures.decisions);
    m_openPositions->showFigures(figures.openPositions);
    m_waiting->showFigures(figures.waiting);
    m_daysToDecision->showFigures(figures.daysToDecision);
}

void TStatistics::CloseButtonClick()
{
    // Gives the same result as a failed read in FormShow; there, the exception tells the two
    // apart.
    closeWith(2);
}
