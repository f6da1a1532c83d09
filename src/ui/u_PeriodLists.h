#pragma once
// The period unit list: every drop-down where the user picks minutes, hours, days, weeks, months
// or years holds the same six entries in the same order. A choice is always read back by its
// position, never by parsing the shown text, so the Czech wording can never leak into the data.
#include "u_Field.h"

#include <QString>

class QComboBox;

namespace PeriodLists {

inline constexpr int PeriodListCount = 6;

// The shown text of a position (0 minutes .. 5 years); empty outside the list.
QString PeriodListText(int Position);
// Makes the list hold exactly the six entries, reusing the entries it already has, and keeps
// the entry that was shown when its text is still there (otherwise nothing is selected).
void UpdatePeriodList(QComboBox *txtPeriod);
// Selects a position; any position outside the list leaves nothing selected.
void SetPeriodListIndex(QComboBox *txtPeriod, int Position);
// The selected position, or -1 when nothing is selected.
int GetPeriodListIndex(const QComboBox *txtPeriod);
// Selects the entry of a period type; qvfptNone (which has no entry) leaves nothing selected.
void SetPeriodListValue(QComboBox *txtPeriod, TQvFieldPeriodType Value);
// The period type of the selected entry, qvfptNone when nothing is selected.
TQvFieldPeriodType GetPeriodListValue(const QComboBox *txtPeriod);

} // namespace PeriodLists
