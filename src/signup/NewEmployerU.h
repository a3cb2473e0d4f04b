#pragma once

#include "ui/Window.h"

// The employer sign-up and job entry window.
class TNewEmployer : public Window
{
    Q_OBJECT

public:
    TNewEmployer();

    void FormShow() override;
    void NextButtonClick();
    void AddButtonClick();
};
