#pragma once

#include "ui/Window.h"

class Forms;

// The system operator's home window.
class TSysOpHome : public Window
{
    Q_OBJECT

public:
    explicit TSysOpHome(Forms& forms);

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

private:
    Forms& m_forms;
};
