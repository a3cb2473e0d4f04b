#pragma once

#include "ui/Window.h"

// The login dialog of job seekers and employers.
class TLoginDlg : public Window
{
    Q_OBJECT

public:
    TLoginDlg();
};
