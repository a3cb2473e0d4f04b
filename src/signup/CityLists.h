#pragma once

class QListWidget;

// Moves between the two city lists of the employee sign-up. A list with sorting
// switched on keeps its items in alphabetical order; the other keeps them in the
// order in which they arrived.

// The index of the first selected item from the top, or -1 when none is selected.
int FirstSelectedIndex(const QListWidget& list);

// Visits `from` from the last item to the first and moves each selected one to `to`,
// so several moved items arrive in reverse order.
void TransferSelected(QListWidget& from, QListWidget& to);

// Moves every item of `from`, from the first to the last, to `to`.
void TransferAll(QListWidget& from, QListWidget& to);

// Focuses `list` and selects the item at `index`, kept within the list (-1 reads as 0).
void SelectItemAfterMove(QListWidget& list, int index);
