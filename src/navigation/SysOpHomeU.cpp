/*
 * Shows the operator's home and opens the lists, the reports and the statistics from it as modal
 * windows. FormShow starts the change watch, sets the two warning lines and counts the waiting
 * requests; while the window is visible, each change signal counts them anew, and closing stops
 * the watch. Two queries keep the work apart: m_query stays open for as long as the report window
 * runs, while m_waitingQuery is opened, read and closed within one count. A change that arrives
 * during the reading of reports therefore leaves the open reports alone.
 */
#include "SysOpHomeU.h"

#include "NavigationWindows.h"

#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "database/ChangeWatch.h"
#include "database/Database.h"
#include "database/DeskRights.h"
#include "database/Query.h"
#include "matching/ReportU.h"
#include "matching/logic/ReportList.h"
#include "session/Global.h"
#include "statistics/StatisticsU.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/HomeLayout.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QStringList helpText()
{
    return {"To see the list of current Employees,",
            "select the 'Employees' button,",
            "",
            "To see the list of current Employers,",
            "select the 'Employers' button,",
            "",
            "and To see the reports, select the",
            "'Reports' tab, then you can accept",
            "or reject them."};
}

const QString kConnectionLost =
    QStringLiteral("Connection lost: changes at other desks are not shown until it returns.");

const QString kSignedInAsOwner =
    QStringLiteral("This desk signs in to the database as the owner of its tables, who could drop or rewrite them "
                   "all: sign it in with the desks' role instead (karvel-admin grant-desk).");

// A label whose accessible name follows its text.
void setLabelText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setAccessibleName(text);
}

} // namespace

TSysOpHome::TSysOpHome(NavigationWindows& windows, ChangeWatch& changes)
    : Window("TSysOpHome", "System Operator - Home"), m_windows(windows), m_changes(changes)
{
    auto* memo = Controls::helpText(this, "Memo", helpText());
    auto* button1 = Controls::button(this, "Button1", "Employees");
    auto* button2 = Controls::button(this, "Button2", "Employers");
    auto* button3 = Controls::button(this, "Button3", "Reports");
    auto* statisticsButton = Controls::button(this, "StatisticsButton", "Statistics");
    auto* button4 = Controls::button(this, "Button4", "Return");
    button3->setDefault(true);
    setCancelButton(button4);
    layOutHome(this, memo, {button1, button2, button3, statisticsButton}, button4);

    // Below the help text: the requests waiting, and a line while other desks are not heard.
    m_waitingLabel = Controls::label(this, "WaitingLabel", QString());
    m_connectionLabel = Controls::label(this, "ConnectionLabel", kConnectionLost);
    m_connectionLabel->setWordWrap(true);
    m_connectionLabel->hide();
    // layOutHome must have installed a QGridLayout, because static_cast does not check it. The
    // lines added here take rows 1 to 3 of the first column, so the home layout has to leave them
    // free.
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->addWidget(m_waitingLabel, 1, 0);
    grid->addWidget(m_connectionLabel, 2, 0);
    // And one while this desk signs in as the database's owner, for an administrator to notice.
    m_ownerLabel = Controls::label(this, "OwnerLabel", kSignedInAsOwner);
    m_ownerLabel->setWordWrap(true);
    m_ownerLabel->hide();
    grid->addWidget(m_ownerLabel, 3, 0);

    m_query = new Query(this);
    m_query->setObjectName("Query");
    m_query->setReading(Query::Reading::Pages, "ReportID"); // the reports, a page at a time by key
    m_waitingQuery = new Query(this);
    m_waitingQuery->setObjectName("WaitingQuery");
    m_waitingQuery->setReading(Query::Reading::Whole);

    connect(button1, &QPushButton::clicked, this, &TSysOpHome::Button1Click);
    connect(button2, &QPushButton::clicked, this, &TSysOpHome::Button2Click);
    connect(button3, &QPushButton::clicked, this, &TSysOpHome::Button3Click);
    connect(button4, &QPushButton::clicked, this, &TSysOpHome::Button4Click);
    connect(statisticsButton, &QPushButton::clicked, this, &TSysOpHome::StatisticsButtonClick);
    connect(&m_changes, &ChangeWatch::changed, this, &TSysOpHome::ChangesChange);
    connect(&m_changes, &ChangeWatch::listeningChanged, this, &TSysOpHome::ChangesListeningChange);
    // QDialog emits finished with the result of each closing, so the start in FormShow is matched
    // by a stop whether the operator uses Return or Esc.
    connect(this, &QDialog::finished, this, [this] { m_changes.stop(this); });
}

void TSysOpHome::FormShow()
{
    // Started before the count below, so that a change made just after the count is already
    // watched for.
    m_changes.start(this);
    // The signal reports only later switches, so the present state is applied once by hand;
    // otherwise the line could keep its state from an earlier showing.
    ChangesListeningChange(m_changes.isListening());
    // The rights are asked for only on Postgres, since && stops at the engine test; with another
    // engine the line stays hidden.
    m_ownerLabel->setVisible(Database::engine() == Engine::Postgres &&
                             DeskRights::signedInAsOwner(Database::connection()));
    showWaiting();
}

void TSysOpHome::showWaiting()
{
    // The count comes back in the column Listed of the first row: 4 there shows as "Requests
    // waiting: 4".
    m_waitingQuery->setStatement(reportCountStatement(Role::SysAdmin, -1));
    m_waitingQuery->open();
    const qint64 waiting = m_waitingQuery->readInt("Listed");
    m_waitingQuery->close();
    setLabelText(m_waitingLabel, "Requests waiting: " + QString::number(waiting));
}

void TSysOpHome::ChangesChange()
{
    // The connection lasts as long as the window object, so signals can also arrive while it is
    // hidden. They are skipped then, because FormShow counts again at the next showing.
    if (isVisible())
        runCommand([this] { showWaiting(); });
}

void TSysOpHome::ChangesListeningChange(bool listening)
{
    m_connectionLabel->setVisible(!listening);
}

void TSysOpHome::Button1Click()
{
    runCommand([this] {
        // Reset before the list opens, so that it does not start with the context of an earlier
        // browse.
        Global().ResetBrowseContext();
        m_windows.EmployeesList().showModal();
    });
}

void TSysOpHome::Button2Click()
{
    runCommand([this] {
        Global().ResetBrowseContext();
        m_windows.EmployersList().showModal();
    });
}

void TSysOpHome::Button3Click()
{
    runCommand([this] {
        // FOR is an SQL keyword, so the column name has to be quoted. The role word joined into
        // the text is a constant of the program, not something typed.
        m_query->setStatement({"select * from Report where Report.\"For\"='" + Role::SysAdmin + "';"});
        m_query->open();
        // An empty result is told at once instead of opening a reader with nothing in it.
        // Otherwise the query stays open until the modal report window returns, and is closed
        // after both branches.
        if (m_query->eof())
            Dialogs::error("You have no reports");
        else
            m_windows.Report().showModal();
        m_query->close();
    });
}

void TSysOpHome::Button4Click()
{
    // The main window ignores this result and simply shows itself again.
    closeWith(2);
}

void TSysOpHome::StatisticsButtonClick()
{
    runCommand([this] { m_windows.Statistics().showModal(); });
}
