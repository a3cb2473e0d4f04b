#pragma once

#include "ui/Window.h"

class Forms;

// The signed-in user's home window.
class TUserHome : public Window
{
    Q_OBJECT

public:
    explicit TUserHome(Forms& forms);

    void FormShow() override;
    void Button1Click();
    void SearchButtonClick();
    void Button3Click();
    void Button4Click();

private:
    Forms& m_forms;
};
