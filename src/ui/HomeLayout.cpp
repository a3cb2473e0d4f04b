/*
 * Nests a button column beside the help text, then derives the text's minimum size from its
 * present content and font, so both must be set before the call.
 */
#include "HomeLayout.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

void layOutHome(QWidget* window, QPlainTextEdit* helpText, const QList<QPushButton*>& commands,
                QPushButton* returnButton)
{
    auto* buttons = new QVBoxLayout;
    for (QPushButton* command : commands)
        buttons->addWidget(command);
    // The stretch takes the spare height, which keeps the return button at the bottom.
    buttons->addStretch();
    buttons->addWidget(returnButton);

    auto* layout = new QGridLayout(window);
    layout->addWidget(helpText, 0, 0);
    layout->addLayout(buttons, 0, 1);
    layout->setColumnStretch(0, 1);

    // Room for every line of the help text without scrolling.
    const QFontMetrics metrics = helpText->fontMetrics();
    int widest = 0;
    const QStringList lines = helpText->toPlainText().split('\n');
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Ten lines spaced 16 pixels apart need 16 * 11 + 12 = 188 pixels.
    helpText->setMinimumSize(widest + 24, metrics.lineSpacing() * (int(lines.size()) + 1) + 12);
}
