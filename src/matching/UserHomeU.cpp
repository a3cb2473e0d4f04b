/*
 * Runs the home window of a signed-in job seeker or employer, whose buttons lead to the shared
 * browsers and the report reader. Global carries the data both ways: a command resets the browse
 * context, fills in a filter or statement, opens a browser and reads the selected IDs back from
 * it. A search whose browser closes with result 3 becomes a request, sent through the report
 * window. An account marked as expired can open its reports only, and is closed afterwards.
 */
#include "UserHomeU.h"

#include "MatchingWindows.h"
#include "ReportU.h"
#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "database/Database.h"
#include "database/Query.h"
#include "matching/logic/SearchStatements.h"
#include "session/Global.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/HomeLayout.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QStringList helpText()
{
    return {"To see your own Information,",
            "choose 'My Profile',",
            "",
            "To search for requested data, ",
            "choose 'Search',",
            "",
            "and To see your reports,",
            "choose 'My Reports', then",
            "you can Accept or Reject",
            "them."};
}

// An account with nothing left to do may only read its reports; true when refused.
bool refusedAsExpiring()
{
    if (Global().AccountExpired)
        Dialogs::error("You can only read your reports, and then your UserID will expire");
    return Global().AccountExpired;
}

Query* namedQuery(QObject* parent, const char* name)
{
    auto* query = new Query(parent);
    query->setObjectName(QString::fromLatin1(name));
    return query;
}

} // namespace

TUserHome::TUserHome(MatchingWindows& windows) : Window("TUserHome", "Home"), m_windows(windows)
{
    auto* memo = Controls::helpText(this, "Memo", helpText());
    m_button1 = Controls::button(this, "Button1", "My Profile");
    auto* searchButton = Controls::button(this, "SearchButton", "Search");
    auto* button3 = Controls::button(this, "Button3", "My Reports");
    auto* button4 = Controls::button(this, "Button4", "Return");
    m_button1->setDefault(true);
    setCancelButton(button4);
    layOutHome(this, memo, {m_button1, searchButton, button3}, button4);

    m_query = namedQuery(this, "Query");
    m_cityQuery = namedQuery(this, "CityQuery");
    m_degreeQuery = namedQuery(this, "DegreeQuery");
    m_reportQuery = namedQuery(this, "ReportQuery");
    m_reportQuery->setReading(Query::Reading::Pages, "ReportID"); // the reports, a page at a time by key
    // Filtering is switched on once here; searchJobs sets the filter texts before each opening.
    m_cityQuery->setFiltered(true);
    m_degreeQuery->setFiltered(true);
    // The searcher's cities and certificates are walked to their end.
    m_cityQuery->setReading(Query::Reading::Whole);
    m_degreeQuery->setReading(Query::Reading::Whole);

    connect(m_button1, &QPushButton::clicked, this, &TUserHome::Button1Click);
    connect(searchButton, &QPushButton::clicked, this, &TUserHome::SearchButtonClick);
    connect(button3, &QPushButton::clicked, this, &TUserHome::Button3Click);
    connect(button4, &QPushButton::clicked, this, &TUserHome::Button4Click);
}

void TUserHome::FormShow()
{
    // Read at each showing, so the title follows the account signed in at that moment.
    setWindowTitle(Global().UserName + " - Home");
    m_button1->setFocus();
}

void TUserHome::Button1Click()
{
    runCommand([this] {
        if (refusedAsExpiring())
            return;
        GlobalState& g = Global();
        // The reset comes before the fields are filled, so that nothing from an earlier browse
        // mixes with this one.
        g.ResetBrowseContext();
        g.ListCaption = g.UserName + " - Profile";
        // The same text serves both browsers: user 12 gets "ID = 12", applied to job seekers or
        // employers according to the side chosen below.
        g.RecordFilter = "ID = " + QString::number(g.UserID);
        if (g.IsEmployeeSide)
            m_windows.EmployeesList().showModal();
        else
            m_windows.EmployersList().showModal();
    });
}

void TUserHome::SearchButtonClick()
{
    runCommand([this] {
        Global().ResetBrowseContext();
        if (refusedAsExpiring())
            return;
        if (Global().IsEmployeeSide)
            searchJobs();
        else
            searchEmployees();
    });
}

// Builds the job search from the user's own record, cities and certificates, shows the results and
// sends a request for the job chosen.
void TUserHome::searchJobs()
{
    GlobalState& g = Global();
    const QString id = QString::number(g.UserID);
    m_cityQuery->setStatement({"select * from Employee_City;"});
    m_cityQuery->setFilter("EmployeeID=" + id);
    m_degreeQuery->setStatement({"select * from Employee_Degree;"});
    m_degreeQuery->setFilter("EmployeeID=" + id);
    m_cityQuery->open();
    m_degreeQuery->open();
    m_query->setStatement({"select * from Employee where ID=?;", {g.UserID}});
    m_query->open();
    // The statement is built from the rows of all three queries, so they stay open until it is
    // complete.
    const Statement jobs = JobSearchStatement(*m_query, *m_cityQuery, *m_degreeQuery);
    m_query->close();
    m_cityQuery->close();
    m_degreeQuery->close();

    g.JobSql = jobs;
    g.ResultsMode = true;
    g.ListCaption = "Search results";
    // Only result 3 goes on to a request; closing the browser in another way ends the search with
    // nothing sent.
    if (m_windows.EmployersList().showModal() != 3)
        return;
    // The searcher is the job seeker of the request. The employer and job IDs are those the
    // browser left in Global.
    g.SelectedEmployeeID = g.UserID;
    m_windows.Report().SendReports(g.SelectedEmployeeID, g.SelectedEmployerID, g.SelectedJobID);
}

// Works in two rounds: the employer first picks one of its own jobs, then a job seeker from the
// search built on that job.
void TUserHome::searchEmployees()
{
    GlobalState& g = Global();
    g.JobSelectMode = true;
    g.RecordFilter = "ID = " + QString::number(g.UserID);
    g.ListCaption = "Job selection";
    // A job must really have been picked: a result of 2 with SelectedJobID still 0 stops here, as
    // a negative result does.
    if (m_windows.EmployersList().showModal() < 0 || g.SelectedJobID <= 0)
        return;
    m_query->setStatement({"select * from Job where ID=?;", {g.SelectedJobID}});
    m_query->open();

    // The chosen job outlives the reset only in SelectedJobID.
    const int jobId = g.SelectedJobID;
    g.ResetBrowseContext();
    g.SelectedJobID = jobId;

    const Statement employees = EmployeeSearchStatement(*m_query);
    m_query->close();

    g.RecordSql = employees;
    g.ResultsMode = true;
    g.ListCaption = "Search results";
    if (m_windows.EmployeesList().showModal() != 3)
        return;
    // The employer is the user, the job is the one carried over the reset, and the job seeker
    // comes from the second browser.
    g.SelectedEmployerID = g.UserID;
    m_windows.Report().SendReports(g.SelectedEmployeeID, g.SelectedEmployerID, g.SelectedJobID);
}

void TUserHome::Button3Click()
{
    // Doesn't ask refusedAsExpiring, because reading reports is what an expired account may still
    // do.
    runCommand([this] {
        GlobalState& g = Global();
        g.ResetBrowseContext();
        // The role word names a table and a column below, so it must be one of the two.
        const QString role = g.UserRole;
        if (role != Role::Employee && role != Role::Employer) {
            Dialogs::error("Reports are kept only for employees and employers.");
            return;
        }
        const QString id = QString::number(g.UserID);
        m_reportQuery->setStatement(
            {"select * from Report where " + role + "ID=" + id + " and Report.\"For\"='" + role + "';"});
        // Opened only to learn whether there is a report at all; the reader loads its own list.
        m_reportQuery->open();
        if (m_reportQuery->eof())
            Dialogs::error("You have no reports");
        else
            m_windows.Report().showModal();
        // Comes after the reader has closed, so the user can read the reports before the account
        // is shut. The query still holds the report list and is closed before it takes the update.
        if (g.AccountExpired) {
            m_reportQuery->close();
            m_reportQuery->setStatement({"update " + role + " set \"Password\"='out' where ID=" + id + ";"});
            Database::transact([&] { m_reportQuery->execute(); });
            // Shown after the transaction, so a failed update that throws doesn't tell the user
            // that the account has expired.
            Dialogs::information("You have no request, so your account has been expired.");
        }
        m_reportQuery->close();
    });
}

void TUserHome::Button4Click()
{
    closeWith(2);
}
