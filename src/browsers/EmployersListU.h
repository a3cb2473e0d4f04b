#pragma once

#include "ui/Window.h"

// The employers and jobs browser.
class TEmployersList : public Window
{
    Q_OBJECT

public:
    TEmployersList();

    void FormShow() override;
    void DataSource1DataChange();
    void JobSourceDataChange();
    void OKButtonClick();
    void AcceptButtonClick();
};
