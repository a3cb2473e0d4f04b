#pragma once

#include <QString>

class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

// The arrangement shared by the entry forms: labelled rows with right-aligned
// labels, and labels above the lists and memos that stand in columns. Labels are
// named after their field (FNameBox -> FNameLabel, SrcList -> SrcListLabel).
namespace FormLayout {

// A form of label/field rows whose fields take the spare width.
QFormLayout* form();

// Adds `field` as a row of `form`, labelled `text`, with `trailing` (a button) after
// the field when given; returns the label.
QLabel* addRow(QFormLayout* form, QWidget* field, const QString& text, QWidget* trailing = nullptr);

// `field` with its label above it.
QVBoxLayout* labelledAbove(QWidget* field, const QString& text);

// Makes a memo at least `lines` lines of text high.
void setMinimumLines(QPlainTextEdit* memo, int lines);

} // namespace FormLayout
