#pragma once

#include "ui/Window.h"

#include <optional>

class Query;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The employee sign-up window: one form for a new job seeker with his cities and
// certificates. OK stores him, tells him his User ID and signs him in (result 1).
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

    // Room in the certificates grid.
    static constexpr int MaxCertificates = 9;
    int certificateCount() const { return m_certificateCount; }

    void done(int result) override;

private:
    // The whole numbers of the form, as converted by the checks.
    struct Numbers {
        int age = 0;
        std::optional<int> childNo;
        int expYears = 0;
        int salary = 0;
    };

    QGroupBox* createPersonalGroup();
    QGroupBox* createContactGroup();
    QGroupBox* createJobGroup();
    QGroupBox* createTechGroup();
    QLayout* createCityLists(QWidget* parent);
    QLayout* createCertificates(QWidget* parent);

    void SelectAfterMove(QListWidget* list, int index);
    void UpdateCityButtons();
    Numbers checkEntries() const;
    int store(const Numbers& numbers);

    QLineEdit* m_fNameBox;
    QLineEdit* m_lNameBox;
    QLineEdit* m_passwordBox;
    QLineEdit* m_rePasswordBox;
    QComboBox* m_sexBox;
    QLineEdit* m_ageBox;
    QCheckBox* m_marriedBox;
    QLineEdit* m_childNoBox;
    QLabel* m_childNoLabel;
    QLineEdit* m_expYearsBox;
    QCheckBox* m_employedBox;
    QLineEdit* m_salaryBox;
    QPlainTextEdit* m_addressBox;
    QPlainTextEdit* m_phoneNoBox;
    QLineEdit* m_jobBox;
    QPlainTextEdit* m_resumeBox;
    QPlainTextEdit* m_expertiesBox;
    QListWidget* m_srcList;
    QListWidget* m_dstList;
    QPushButton* m_includeBtn;
    QPushButton* m_incAllBtn;
    QPushButton* m_excludeBtn;
    QPushButton* m_exAllBtn;
    QCheckBox* m_shiftBox1;
    QCheckBox* m_shiftBox2;
    QCheckBox* m_shiftBox3;
    QTableWidget* m_certificatesBox;
    QComboBox* m_degreeBox;
    QLineEdit* m_majorBox;
    QPushButton* m_addButton;
    QPushButton* m_bitBtn1;
    QPushButton* m_bitBtn2;

    Query* m_query;
    Query* m_query2;
    Query* m_emQuery;

    int m_certificateCount = 0;
};
