#pragma once

#include "ui/Window.h"

// The employee sign-up window.
class TNewEmployee : public Window
{
    Q_OBJECT

public:
    TNewEmployee();
};
