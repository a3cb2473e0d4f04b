#pragma once

#include "ui/Window.h"

class ChangeWatch;
class NavigationWindows;
class QLabel;
class Query;

// The system operator's home: the lists of job seekers and employers, his reports
// and the agency's statistics. While it is open it shows how many requests wait for
// him, following every desk's work through `changes`.
class TSysOpHome : public Window
{
    Q_OBJECT

public:
    TSysOpHome(NavigationWindows& windows, ChangeWatch& changes);

    void FormShow() override;
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void StatisticsButtonClick();
    void ChangesChange();
    void ChangesListeningChange(bool listening);

private:
    // Counts the requests that his report reader lists.
    void showWaiting();

    NavigationWindows& m_windows;
    ChangeWatch& m_changes;
    Query* m_query;
    Query* m_waitingQuery;
    QLabel* m_waitingLabel;
    QLabel* m_connectionLabel;
    QLabel* m_ownerLabel;
};
