#pragma once

#include "ui/Window.h"

class NavigationWindows;
class QPlainTextEdit;
class QPushButton;

// The main window: the welcome text and the three ways in, plus Exit.
class TMainForm : public Window
{
    Q_OBJECT

public:
    explicit TMainForm(NavigationWindows& windows);

    void Button1Click(); // Employees
    void Button2Click(); // Employers
    void Button3Click(); // System Operator
    void Button4Click(); // Exit

    // The role entry of employees and employers: login, sign-up, user home.
    void EnterAsUser();

    static QStringList welcomeText();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    NavigationWindows& m_windows;
    QPlainTextEdit* m_memo;
    QPushButton* m_button1;
    QPushButton* m_button2;
    QPushButton* m_button3;
    QPushButton* m_button4;
};
