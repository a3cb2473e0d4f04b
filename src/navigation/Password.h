#pragma once

#include "ui/Window.h"

class QLineEdit;
class QPushButton;

// The operator password dialog. It only collects the text; the main window checks it.
class TPasswordDlg : public Window
{
    Q_OBJECT

public:
    TPasswordDlg();

    void FormShow() override;
    void OKBtnClick();
    void CancelBtnClick();

protected:
    void reject() override;

private:
    QLineEdit* m_password;
    QPushButton* m_okBtn;
    QPushButton* m_cancelBtn;
};
