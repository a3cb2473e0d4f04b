#pragma once

#include "ui/Window.h"

// The login dialog of job seekers and employers.
class TLoginDlg : public Window
{
    Q_OBJECT

public:
    TLoginDlg();

    void FormShow() override;
    void OKBtnClick();
    void Button1Click();
    void CancelBtnClick();
};
