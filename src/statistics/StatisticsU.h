#pragma once

#include "ui/Window.h"

#include <QDateTime>
#include <functional>

class FigurePanel;
class QTabWidget;

// The operator's statistics: placements and decisions per month, open positions by
// city, waiting job seekers by requested job and the days a request waits for its
// decision, each as a chart with its figures beside it. Read afresh at each showing.
class TStatistics : public Window
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    TStatistics();

    // What "now" is when the figures are read; the system's clock unless replaced.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    void CloseButtonClick();

protected:
    void FormShow() override;

private:
    Clock m_clock;
    QTabWidget* m_tabs;
    FigurePanel* m_placements;
    FigurePanel* m_decisions;
    FigurePanel* m_openPositions;
    FigurePanel* m_waiting;
    FigurePanel* m_daysToDecision;
};
