#pragma once

#include "ui/Window.h"

class MatchingWindows;
class Query;

// The system operator's home: the lists of job seekers and employers, and his reports.
class TSysOpHome : public Window
{
    Q_OBJECT

public:
    explicit TSysOpHome(MatchingWindows& windows);

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

private:
    MatchingWindows& m_windows;
    Query* m_query;
};
