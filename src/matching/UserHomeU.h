#pragma once

#include "ui/Window.h"

class MatchingWindows;
class Query;
class QPushButton;

// The signed-in employee's or employer's home: own profile, the matching search,
// the reports, and the expiry of an account with nothing left to do.
class TUserHome : public Window
{
    Q_OBJECT

public:
    explicit TUserHome(MatchingWindows& windows);

    void FormShow() override;
    void Button1Click();
    void SearchButtonClick();
    void Button3Click();
    void Button4Click();

private:
    void searchJobs();
    void searchEmployees();

    MatchingWindows& m_windows;
    QPushButton* m_button1;
    Query* m_query;
    Query* m_cityQuery;
    Query* m_degreeQuery;
    Query* m_reportQuery;
};
