#pragma once

#include "ui/Window.h"

// The employees browser.
class TEmployeesList : public Window
{
    Q_OBJECT

public:
    TEmployeesList();

    void FormShow() override;
    void DataSource1DataChange();
    void AcceptButtonClick();
    void BitBtn1Click();
};
