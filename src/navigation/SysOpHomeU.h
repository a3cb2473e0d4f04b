#pragma once

#include "ui/Window.h"

class NavigationWindows;
class Query;

// The system operator's home: the lists of job seekers and employers, his reports
// and the agency's statistics.
class TSysOpHome : public Window
{
    Q_OBJECT

public:
    explicit TSysOpHome(NavigationWindows& windows);

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void StatisticsButtonClick();

private:
    NavigationWindows& m_windows;
    Query* m_query;
};
