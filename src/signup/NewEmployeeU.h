#pragma once

#include "ui/Window.h"

// The employee sign-up window.
class TNewEmployee : public Window
{
    Q_OBJECT

public:
    TNewEmployee();

    void FormShow() override;
    void MarriedBoxClick();
    void IncludeBtnClick();
    void ExcludeBtnClick();
    void IncAllBtnClick();
    void ExAllBtnClick();
    void AddButtonClick();
    void BitBtn1Click();
};
