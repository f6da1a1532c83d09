#include "WrapCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

constexpr int TextFlags = Qt::TextWordWrap | Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop;

} // namespace

TWrapCheckBox::TWrapCheckBox(QWidget *parent) : QCheckBox(parent) {
  // Narrower than its one-line caption it may get, and then as high as the lines need.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int TWrapCheckBox::TextLeft() const {
  return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
         style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

QRect TWrapCheckBox::TextRect(int width) const {
  const int room = qMax(1, width - TextLeft());
  return fontMetrics().boundingRect(QRect(0, 0, room, QWIDGETSIZE_MAX), TextFlags, text());
}

QSize TWrapCheckBox::sizeHint() const {
  // With room enough the caption is one line, as in a plain check box.
  return QCheckBox::sizeHint();
}

QSize TWrapCheckBox::minimumSizeHint() const {
  // The longest word is the narrowest the caption can get.
  int widest = 0;
  for (const QString &word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
    widest = qMax(widest, fontMetrics().horizontalAdvance(QString(word).remove(QLatin1Char('&'))));
  // The height follows the width the layout gives (heightForWidth); one line at the least.
  return {TextLeft() + widest, heightForWidth(QWIDGETSIZE_MAX)};
}

int TWrapCheckBox::heightForWidth(int width) const {
  const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
  return qMax(indicator, TextRect(width).height());
}

void TWrapCheckBox::paintEvent(QPaintEvent *) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // The indicator as the style draws it; the caption below, wrapped to the box's width.
  option.text.clear();
  painter.drawControl(QStyle::CE_CheckBox, option);
  const QRect caption(TextLeft(), 0, width() - TextLeft(), height());
  painter.drawItemText(caption, TextFlags, palette(), isEnabled(), text(), QPalette::WindowText);
}

bool TWrapCheckBox::hitButton(const QPoint &pos) const {
  return rect().contains(pos);
}
