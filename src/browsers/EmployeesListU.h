#pragma once

#include "ui/Window.h"

class FieldBinding;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Query;
class QueryGrid;

// The employees browser: job seekers with their personal, contact and technical
// data, cities and certificates, in the mode the browse context selects.
class TEmployeesList : public Window
{
    Q_OBJECT

public:
    TEmployeesList();

    void FormShow() override;
    void DataSource1DataChange();
    void AcceptButtonClick();
    void BitBtn1Click();
    void ExportButtonClick();
    // F5: reads the lists again, keeping the current rows that are still listed.
    void RefreshKeyPress();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QGroupBox* personalGroup();
    QGroupBox* technicalGroup();

    Query* m_query;
    Query* m_cityQuery;
    Query* m_degreeQuery;
    FieldBinding* m_fields;
    QueryGrid* m_grid;
    QPushButton* m_okButton;
    QPushButton* m_acceptButton;
    QPushButton* m_exportButton;
    QGroupBox* m_contGroup;
    QLineEdit* m_childNoBox = nullptr;
    QLabel* m_childNoLabel = nullptr;
};
