/*
 * Leads the user from the welcome text into one of three ways in, and ends the program. The
 * Employees and Employers buttons set the role in the global state and share EnterAsUser, which
 * runs the login, the sign-up if chosen, and the user home. The operator's button repeats the
 * password dialog until the password is accepted or the dialog cancelled. The dialogs are modal
 * and answer with result codes, where zero or less means going no further. The main window hides
 * while a sign-up or home is open and returns afterwards.
 */
#include "Main.h"

#include "LoginU.h"
#include "NavigationWindows.h"
#include "Password.h"
#include "SysOpHomeU.h"
#include "logic/SignInThrottle.h"
#include "matching/UserHomeU.h"
#include "session/Global.h"
#include "session/Settings.h"
#include "signup/NewEmployeeU.h"
#include "signup/NewEmployerU.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TMainForm::TMainForm(NavigationWindows& windows) : Window("TMainForm", "Karvel"), m_windows(windows)
{
    m_memo = Controls::helpText(this, "Memo", welcomeText());
    m_button1 = Controls::button(this, "Button1", "Employees");
    m_button2 = Controls::button(this, "Button2", "Employers");
    m_button3 = Controls::button(this, "Button3", "System Operator");
    m_button4 = Controls::button(this, "Button4", "Exit");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_button1);
    buttons->addWidget(m_button2);
    buttons->addWidget(m_button3);
    buttons->addStretch();
    buttons->addWidget(m_button4);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo);
    layout->addLayout(buttons);

    // The last line of the welcome text is its longest, so it sets the width; the height holds the
    // twelve lines and one to spare. A change of the text has to keep both in step.
    m_memo->setMinimumSize(m_memo->fontMetrics().horizontalAdvance(welcomeText().last()) + 40,
                           m_memo->fontMetrics().lineSpacing() * 13 + 16);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_memo->setFocus();

    connect(m_button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    connect(m_button2, &QPushButton::clicked, this, &TMainForm::Button2Click);
    connect(m_button3, &QPushButton::clicked, this, &TMainForm::Button3Click);
    connect(m_button4, &QPushButton::clicked, this, &TMainForm::Button4Click);
}

QStringList TMainForm::welcomeText()
{
    return {"Welcome!",
            "",
            "  Dear  user,",
            "We are so glad that you have",
            "chosen us to find you a suitable",
            "job, or employee.",
            "",
            "So, to start :",
            "",
            "If you are looking for a job, press the 'Employees' button,",
            "If you are looking for employees, press the 'Employers' button,",
            "and If you are the System Operator, press the 'System Operator' button."};
}

void TMainForm::Button1Click()
{
    // The role fields must be set before EnterAsUser, which picks the account kind and the sign-up
    // window by IsEmployeeSide.
    Global().UserRole = Role::Employee;
    Global().IsEmployeeSide = true;
    Global().ResetBrowseContext();
    EnterAsUser();
}

void TMainForm::Button2Click()
{
    Global().UserRole = Role::Employer;
    Global().IsEmployeeSide = false;
    Global().ResetBrowseContext();
    EnterAsUser();
}

void TMainForm::EnterAsUser()
{
    GlobalState& g = Global();
    // Set before the login is shown: the dialog takes its title and its account table from
    // UserKind.
    g.UserKind = g.IsEmployeeSide ? Role::Employee : Role::Employer;
    int result = m_windows.LoginDlg().showModal();
    // A cancelled login gives -1 and ends here, with the main window still visible.
    if (result <= 0)
        return;
    hide();
    // The sign-up's result replaces the login's, so a sign-up that closes with 1 goes on to the
    // user home just as a login does. Another result skips the home and brings the main window
    // back.
    if (result == 2) {
        if (g.IsEmployeeSide)
            result = m_windows.NewEmployee().showModal();
        else
            result = m_windows.NewEmployer().showModal();
    }
    if (result == 1)
        m_windows.UserHome().showModal();
    show();
}

void TMainForm::Button3Click()
{
    GlobalState& g = Global();
    g.UserRole = Role::SysAdmin;
    g.ResetBrowseContext();
    for (;;) {
        // Cancelling is the only way out of the loop besides an accepted password; the main window
        // has not been hidden yet.
        if (m_windows.PasswordDlg().showModal() <= 0)
            return;
        // The typed password is kept only as long as the check needs it.
        const bool accepted = Settings::isOperatorPassword(g.EnteredPassword);
        g.EnteredPassword.clear();
        if (accepted) {
            // Ends the operator's run of failures, so that his next sign-in does not wait for
            // them.
            signInThrottle().succeeded(Role::SysAdmin);
            break;
        }
        // The dialog waits out the failures before it hands over the next attempt.
        signInThrottle().failed(Role::SysAdmin);
        Dialogs::error("Invalid Password");
    }
    hide();
    m_windows.SysOpHome().showModal();
    show();
}

void TMainForm::Button4Click()
{
    // Quitting only asks the event loop to end, so the window is hidden first and disappears at
    // once.
    hide();
    QCoreApplication::quit();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The close box ends the program, as Exit does.
    event->accept();
    Button4Click();
}
