#pragma once

#include "ui/Window.h"

class Query;
class QLineEdit;
class QPushButton;

// The login dialog of job seekers and employers: a User ID and a password, or the
// way to the sign-up. Closes with 1 (signed in), 2 (sign up) or -1 (cancelled).
class TLoginDlg : public Window
{
    Q_OBJECT

public:
    TLoginDlg();

    void FormShow() override;
    void OKBtnClick();
    void Button1Click();
    void CancelBtnClick();

    static QStringList helpText();

    void done(int result) override;

protected:
    int closeBoxResult() const override { return -1; }

private:
    void login();

    QLineEdit* m_uid;
    QLineEdit* m_pass;
    QPushButton* m_okBtn;
    QPushButton* m_cancelBtn;
    QPushButton* m_button1;
    Query* m_query;
};
