/*
 * Collects the operator's password and hands it to the caller through the global state, without
 * judging it. OK waits for the operator's turn at the throttle, then stores the text with UserID
 * -1 and closes with 1. Cancel empties the stored text, sets UserID to 0 and closes with -1.
 */
#include "Password.h"

#include "session/Global.h"
#include "SignInWait.h"
#include "ui/Controls.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TPasswordDlg::TPasswordDlg() : Window("TPasswordDlg", "System Operator Login")
{
    m_password = Controls::passwordEdit(this, "Password", "Enter password:");
    QLabel* label1 = Controls::label(this, "Label1", "Enter password:", m_password);
    m_okBtn = Controls::button(this, "OKBtn", "OK");
    m_cancelBtn = Controls::button(this, "CancelBtn", "Cancel");
    m_okBtn->setDefault(true);
    setCancelButton(m_cancelBtn);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label1, 0, 0, 1, 3);
    layout->addWidget(m_password, 1, 0, 1, 3);
    layout->setColumnStretch(0, 1);
    layout->addWidget(m_okBtn, 2, 1);
    layout->addWidget(m_cancelBtn, 2, 2);
    m_password->setMinimumWidth(220);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_okBtn, &QPushButton::clicked, this, &TPasswordDlg::OKBtnClick);
    connect(m_cancelBtn, &QPushButton::clicked, this, &TPasswordDlg::CancelBtnClick);
}

void TPasswordDlg::FormShow()
{
    m_password->clear();
    m_password->setFocus();
}

void TPasswordDlg::OKBtnClick()
{
    // Taken before the wait, during which the field can still be edited or emptied.
    const QString typed = m_password->text();
    // After a cancel during the wait, the state that CancelBtnClick left must stand, so nothing is
    // stored.
    if (!awaitSignInTurn(*this, m_okBtn, Role::SysAdmin))
        return;
    Global().EnteredPassword = typed;
    Global().UserID = -1;
    m_password->clear();
    closeWith(1);
}

void TPasswordDlg::CancelBtnClick()
{
    Global().EnteredPassword.clear();
    Global().UserID = 0;
    m_password->clear();
    closeWith(-1);
}

void TPasswordDlg::reject()
{
    // Esc and the close box do what Cancel does.
    CancelBtnClick();
}
