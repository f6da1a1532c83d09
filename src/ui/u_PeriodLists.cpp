/*
 * Fills combo boxes with period units and converts between their rows and period types. The row
 * index is the only link between the two arrays, so both must be reordered together. Setting by
 * type finds the position and hands it to the setter by position; reading goes the opposite way. A
 * box must be filled by UpdatePeriodList before a selection can take hold.
 */
#include "u_PeriodLists.h"

#include <QComboBox>
#include <array>

namespace PeriodLists {

namespace {
// Genitive plural forms: they read after a number ("5 dnů").
const std::array<const char16_t *, PeriodListCount> PeriodTexts = {u"minut", u"hodin",  u"dnů",
                                                                   u"týdnů", u"měsíců", u"roků"};
// The period type of each position, looked up by position and never by text.
const std::array<TQvFieldPeriodType, PeriodListCount> PeriodValues = {
    qvfptMinutes, qvfptHours, qvfptDays, qvfptWeeks, qvfptMonths, qvfptYears};
} // namespace

QString PeriodListText(int Position) {
  if (Position < 0 || Position >= PeriodListCount)
    return QString();
  return QString::fromUtf16(PeriodTexts[static_cast<std::size_t>(Position)]);
}

void UpdatePeriodList(QComboBox *txtPeriod) {
  // Read before the loop, which may overwrite the selected row's text.
  const QString shown = txtPeriod->currentText();
  for (int i = 0; i < PeriodListCount; ++i) {
    while (txtPeriod->count() <= i)
      txtPeriod->addItem(QString());
    txtPeriod->setItemText(i, PeriodListText(i));
  }
  for (int i = txtPeriod->count() - 1; i >= PeriodListCount; --i)
    txtPeriod->removeItem(i);
  // Qt may select the first row added to an empty box, so an empty text clears the selection
  // explicitly.
  txtPeriod->setCurrentIndex(shown.isEmpty() ? -1 : txtPeriod->findText(shown, Qt::MatchExactly));
}

void SetPeriodListIndex(QComboBox *txtPeriod, int Position) {
  const bool inList = Position >= 0 && Position < PeriodListCount && Position < txtPeriod->count();
  txtPeriod->setCurrentIndex(inList ? Position : -1);
}

int GetPeriodListIndex(const QComboBox *txtPeriod) {
  const int index = txtPeriod->currentIndex();
  // Qt's -1 passes through unchanged; a surplus row such as 6 also becomes -1.
  return index < PeriodListCount ? index : -1;
}

void SetPeriodListValue(QComboBox *txtPeriod, TQvFieldPeriodType Value) {
  int position = -1;
  // qvfptWeeks stops at 3; an unlisted type leaves -1, which clears the selection.
  for (int i = 0; i < PeriodListCount && position < 0; ++i)
    if (PeriodValues[static_cast<std::size_t>(i)] == Value)
      position = i;
  SetPeriodListIndex(txtPeriod, position);
}

TQvFieldPeriodType GetPeriodListValue(const QComboBox *txtPeriod) {
  const int position = GetPeriodListIndex(txtPeriod);
  return position < 0 ? qvfptNone : PeriodValues[static_cast<std::size_t>(position)];
}

} // namespace PeriodLists
