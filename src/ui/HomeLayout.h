#pragma once

#include <QList>

class QPlainTextEdit;
class QPushButton;
class QWidget;

// The layout of the two home windows: the help text fills the left part and grows
// with the window, the command buttons stand one below the other at the top right
// edge, the return button at the bottom right corner.
void layOutHome(QWidget* window, QPlainTextEdit* helpText, const QList<QPushButton*>& commands,
                QPushButton* returnButton);
