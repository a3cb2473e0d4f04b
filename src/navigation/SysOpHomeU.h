#pragma once

#include "ui/Window.h"

class Forms;

// The system operator's home window.
class TSysOpHome : public Window
{
    Q_OBJECT

public:
    explicit TSysOpHome(Forms& forms);

private:
    Forms& m_forms;
};
