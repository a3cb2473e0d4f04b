#pragma once

#include "ui/Window.h"

class Forms;

// The signed-in user's home window.
class TUserHome : public Window
{
    Q_OBJECT

public:
    explicit TUserHome(Forms& forms);

private:
    Forms& m_forms;
};
