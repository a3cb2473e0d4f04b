#pragma once

#include "ui/Window.h"

// The employers and jobs browser.
class TEmployersList : public Window
{
    Q_OBJECT

public:
    TEmployersList();
};
