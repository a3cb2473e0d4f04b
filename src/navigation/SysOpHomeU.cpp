#include "SysOpHomeU.h"

#include "NavigationWindows.h"

#include "browsers/EmployeesListU.h"
#include "browsers/EmployersListU.h"
#include "database/Query.h"
#include "matching/ReportU.h"
#include "session/Global.h"
#include "statistics/StatisticsU.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/HomeLayout.h"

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

} // namespace

TSysOpHome::TSysOpHome(NavigationWindows& windows)
    : Window("TSysOpHome", "System Operator - Home"), m_windows(windows)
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

    m_query = new Query(this);
    m_query->setObjectName("Query");

    connect(button1, &QPushButton::clicked, this, &TSysOpHome::Button1Click);
    connect(button2, &QPushButton::clicked, this, &TSysOpHome::Button2Click);
    connect(button3, &QPushButton::clicked, this, &TSysOpHome::Button3Click);
    connect(button4, &QPushButton::clicked, this, &TSysOpHome::Button4Click);
    connect(statisticsButton, &QPushButton::clicked, this, &TSysOpHome::StatisticsButtonClick);
}

void TSysOpHome::Button1Click()
{
    runCommand([this] {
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
        m_query->setStatement({"select * from Report where Report.\"For\"='" + Role::SysAdmin + "';"});
        m_query->open();
        if (m_query->eof())
            Dialogs::error("You have no reports");
        else
            m_windows.Report().showModal();
        m_query->close();
    });
}

void TSysOpHome::Button4Click()
{
    closeWith(2);
}

void TSysOpHome::StatisticsButtonClick()
{
    runCommand([this] { m_windows.Statistics().showModal(); });
}
