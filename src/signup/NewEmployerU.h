#pragma once

#include "ui/Window.h"

#include <optional>

class Query;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The employer sign-up window, in two phases: Next stores the employer and signs
// him in, then Add Job stores one job at a time until Done (result 1).
class TNewEmployer : public Window
{
    Q_OBJECT

public:
    TNewEmployer();

    void FormShow() override;
    void NextButtonClick();
    void AddButtonClick();

    void done(int result) override;

private:
    // The whole numbers of a job, as converted by the checks.
    struct Numbers {
        int minAge = 0;
        int maxAge = 0;
        int expYears = 0;
        std::optional<int> salary;
    };

    QGroupBox* createGenGroup();
    QGroupBox* createContGroup();
    QGroupBox* createTechGroup();

    void setJobPhase(bool jobs);
    void checkEmployer() const;
    Numbers checkJob() const;
    int storeEmployer();
    void storeJob(const Numbers& numbers);

    QGroupBox* m_genGroup;
    QGroupBox* m_contGroup;
    QGroupBox* m_techGroup;
    QLineEdit* m_titleBox;
    QLineEdit* m_regNoBox;
    QLineEdit* m_passwordBox;
    QLineEdit* m_rePasswordBox;
    QPlainTextEdit* m_addressBox;
    QPlainTextEdit* m_phoneNoBox;
    QLineEdit* m_requestsBox;
    QLineEdit* m_minAgeBox;
    QLineEdit* m_maxAgeBox;
    QComboBox* m_sexBox;
    QLineEdit* m_expYearsBox;
    QLineEdit* m_salaryBox;
    QComboBox* m_locationBox;
    QLineEdit* m_jobBox;
    QComboBox* m_degreeBox;
    QLineEdit* m_majorBox;
    QCheckBox* m_shiftBox1;
    QCheckBox* m_shiftBox2;
    QCheckBox* m_shiftBox3;
    QPlainTextEdit* m_notesBox;
    QPlainTextEdit* m_expertiesBox;
    QPlainTextEdit* m_prioritiesBox;
    QPushButton* m_nextButton;
    QPushButton* m_cancelButton;
    QPushButton* m_addButton;
    QPushButton* m_doneButton;

    Query* m_query;
    Query* m_query2;
    Query* m_erQuery;
};
