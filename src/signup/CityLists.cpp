/*
 * Moves items between two list widgets by taking each out of one and handing it, ownership
 * included, to the other.
 */
#include "CityLists.h"

#include <QListWidget>
#include <algorithm>

int FirstSelectedIndex(const QListWidget& list)
{
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->isSelected())
            return i;
    return -1;
}

void TransferSelected(QListWidget& from, QListWidget& to)
{
    // Backwards, because takeItem shifts only the rows after the one taken, so the indexes still
    // to visit stay valid.
    for (int i = from.count() - 1; i >= 0; --i) {
        if (!from.item(i)->isSelected())
            continue;
        to.addItem(from.takeItem(i));
    }
}

void TransferAll(QListWidget& from, QListWidget& to)
{
    while (from.count() > 0)
        to.addItem(from.takeItem(0));
}

void SelectItemAfterMove(QListWidget& list, int index)
{
    list.setFocus();
    list.clearSelection();
    if (list.count() == 0)
        return;
    index = std::clamp(index, 0, list.count() - 1);
    list.setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}
