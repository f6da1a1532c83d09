#include "WrapTabWidget.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QShortcutEvent>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QVBoxLayout>
#include <algorithm>

// One tab: a checkable button that the style draws as a tab.
class TWrapTab : public QAbstractButton {
public:
  TWrapTab(const QString &text, QWidget *parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    // The bar takes the focus for all its tabs, as a tab bar does.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
  }

  // Where the tab stands in its row, so that the style joins it to its neighbours.
  QStyleOptionTab::TabPosition Position = QStyleOptionTab::OnlyOneTab;
  QStyleOptionTab::SelectedPosition SelectedPosition = QStyleOptionTab::NotAdjacent;

  // Tabs that share rows sit closer than a single row's: half the style's padding around the
  // caption. A row of several tabs is stretched to the full width anyway.
  QSize sizeHint() const override {
    const QStyleOptionTab option = Option();
    const int vspace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
    const QSize caption = fontMetrics().size(Qt::TextShowMnemonic, text());
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option,
                                     caption + QSize(Padding(option), vspace), this);
  }

protected:
  // The caption's letter opens the page, also when a button of the window shares it: the tab
  // takes no focus, which is all a shared letter would otherwise give it, so the letter would
  // only ever reach the button. The two then take their turns, as two buttons do.
  bool event(QEvent *e) override {
    if (e->type() != QEvent::Shortcut ||
        static_cast<QShortcutEvent *>(e)->key() != QKeySequence::mnemonic(text()))
      return QAbstractButton::event(e);
    setChecked(true);
    return true;
  }

  void paintEvent(QPaintEvent *) override {
    QStylePainter painter(this);
    QStyleOptionTab option = Option();
    painter.drawControl(QStyle::CE_TabBarTabShape, option);
    // The style lays the caption out inside a single row's padding and cuts what does not fit
    // there; given a rect that much wider, it centres the caption in the whole tab.
    const int padding = Padding(option);
    option.rect.adjust(-padding, 0, padding, 0);
    painter.drawControl(QStyle::CE_TabBarTabLabel, option);
  }

private:
  int Padding(const QStyleOptionTab &option) const {
    return style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this) / 2;
  }

  QStyleOptionTab Option() const {
    QStyleOptionTab option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedNorth;
    option.text = text();
    option.position = Position;
    option.selectedPosition = SelectedPosition;
    if (isChecked()) {
      option.state |= QStyle::State_Selected;
      if (parentWidget()->hasFocus())
        option.state |= QStyle::State_HasFocus;
    }
    return option;
  }
};

TWrapTabBar::TWrapTabBar(QWidget *parent) : QWidget(parent), FGroup(new QButtonGroup(this)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setFocusPolicy(Qt::TabFocus);
  connect(FGroup, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
    if (!checked)
      return;
    LayoutTabs();
    emit currentChanged(index);
  });
}

int TWrapTabBar::addTab(const QString &text) {
  const int index = count();
  auto *tab = new TWrapTab(text, this);
  FTabs.append(tab);
  FGroup->addButton(tab, index);
  tab->show();
  if (index == 0)
    tab->setChecked(true);
  TabsChanged();
  return index;
}

void TWrapTabBar::setTabText(int index, const QString &text) {
  FTabs.at(index)->setText(text);
  TabsChanged();
}

QAbstractButton *TWrapTabBar::tab(int index) const {
  return FTabs.value(index);
}

int TWrapTabBar::currentIndex() const {
  return FGroup->checkedId();
}

void TWrapTabBar::setCurrentIndex(int index) {
  if (index >= 0 && index < count())
    FTabs.at(index)->setChecked(true);
}

void TWrapTabBar::setMaximumRowCount(int count) {
  FMaximumRowCount = count;
  updateGeometry();
}

QList<QList<int>> TWrapTabBar::Rows(int width) const {
  QList<QList<int>> rows;
  int used = 0;
  for (int i = 0; i < count(); ++i) {
    const int tabWidth = FTabs.at(i)->sizeHint().width();
    if (rows.isEmpty() || used + tabWidth > width) {
      rows.append(QList<int>());
      used = 0;
    }
    rows.last().append(i);
    used += tabWidth;
  }
  return rows;
}

int TWrapTabBar::RowHeight() const {
  int height = 0;
  for (const TWrapTab *tab : FTabs)
    height = qMax(height, tab->sizeHint().height());
  return height;
}

int TWrapTabBar::heightForWidth(int width) const {
  return int(Rows(width).size()) * RowHeight();
}

// The fewer rows, the wider the bar: the narrowest width that still takes no more than Rows.
int TWrapTabBar::NarrowestWidth(int rows) const {
  int low = 0;
  int high = 0;
  for (const TWrapTab *tab : FTabs) {
    low = qMax(low, tab->sizeHint().width());
    high += tab->sizeHint().width();
  }
  while (low < high) {
    const int middle = (low + high) / 2;
    if (Rows(middle).size() <= rows)
      high = middle;
    else
      low = middle + 1;
  }
  return low;
}

QSize TWrapTabBar::sizeHint() const {
  int width = 0;
  for (const TWrapTab *tab : FTabs)
    width += tab->sizeHint().width();
  return {width, heightForWidth(width)};
}

QSize TWrapTabBar::minimumSizeHint() const {
  const int width = NarrowestWidth(FMaximumRowCount > 0 ? FMaximumRowCount : count());
  return {width, heightForWidth(width)};
}

void TWrapTabBar::TabsChanged() {
  updateGeometry();
  LayoutTabs();
}

void TWrapTabBar::LayoutTabs() {
  QList<QList<int>> rows = Rows(width());
  // The row of the current tab goes next to the pages; the others keep their turn above it.
  const int current = currentIndex();
  const auto currentRow = std::find_if(
      rows.begin(), rows.end(), [current](const QList<int> &row) { return row.contains(current); });
  if (currentRow != rows.end())
    std::rotate(rows.begin(), currentRow + 1, rows.end());
  const int height = RowHeight();
  for (int r = 0; r < rows.size(); ++r) {
    const QList<int> &row = rows.at(r);
    const int n = int(row.size());
    int natural = 0;
    for (int i : row)
      natural += FTabs.at(i)->sizeHint().width();
    const int spare = rows.size() > 1 ? qMax(0, width() - natural) : 0;
    int x = 0;
    for (int k = 0; k < n; ++k) {
      TWrapTab *tab = FTabs.at(row.at(k));
      const int tabWidth = tab->sizeHint().width() + spare * (k + 1) / n - spare * k / n;
      tab->setGeometry(x, r * height, tabWidth, height);
      x += tabWidth;
      tab->Position = n == 1       ? QStyleOptionTab::OnlyOneTab
                      : k == 0     ? QStyleOptionTab::Beginning
                      : k == n - 1 ? QStyleOptionTab::End
                                   : QStyleOptionTab::Middle;
      tab->SelectedPosition =
          k > 0 && row.at(k - 1) == current       ? QStyleOptionTab::PreviousIsSelected
          : k + 1 < n && row.at(k + 1) == current ? QStyleOptionTab::NextIsSelected
                                                  : QStyleOptionTab::NotAdjacent;
      tab->update();
    }
  }
}

void TWrapTabBar::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  LayoutTabs();
}

void TWrapTabBar::keyPressEvent(QKeyEvent *event) {
  const int step = event->key() == Qt::Key_Left ? -1 : (event->key() == Qt::Key_Right ? 1 : 0);
  if (step == 0 || count() == 0) {
    QWidget::keyPressEvent(event);
    return;
  }
  setCurrentIndex(qBound(0, currentIndex() + step, count() - 1));
}

void TWrapTabBar::focusInEvent(QFocusEvent *event) {
  QWidget::focusInEvent(event);
  if (QAbstractButton *current = tab(currentIndex()))
    current->update();
}

void TWrapTabBar::focusOutEvent(QFocusEvent *event) {
  QWidget::focusOutEvent(event);
  if (QAbstractButton *current = tab(currentIndex()))
    current->update();
}

void TWrapTabBar::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
    TabsChanged();
}

TWrapTabWidget::TWrapTabWidget(QWidget *parent)
    : QWidget(parent), FBar(new TWrapTabBar(this)), FStack(new QStackedWidget(this)) {
  // The pages sit inside the frame drawn around them, whose top edge lies under the bar's last
  // row, so that the current tab joins its page.
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(frame, 0, frame, frame);
  layout->setSpacing(qMax(0, frame - overlap));
  layout->addWidget(FBar);
  layout->addWidget(FStack);
  connect(FBar, &TWrapTabBar::currentChanged, FStack, &QStackedWidget::setCurrentIndex);
}

void TWrapTabWidget::addPage(QWidget *page) {
  FStack->addWidget(page);
  FBar->addTab(page->windowTitle());
  connect(page, &QWidget::windowTitleChanged, this,
          [this, page](const QString &title) { FBar->setTabText(FStack->indexOf(page), title); });
}

int TWrapTabWidget::count() const {
  return FStack->count();
}

QWidget *TWrapTabWidget::widget(int index) const {
  return FStack->widget(index);
}

int TWrapTabWidget::currentIndex() const {
  return FStack->currentIndex();
}

void TWrapTabWidget::setCurrentIndex(int index) {
  FBar->setCurrentIndex(index);
}

QWidget *TWrapTabWidget::currentWidget() const {
  return FStack->currentWidget();
}

void TWrapTabWidget::setCurrentWidget(QWidget *page) {
  setCurrentIndex(FStack->indexOf(page));
}

void TWrapTabWidget::paintEvent(QPaintEvent *) {
  QStylePainter painter(this);
  QStyleOptionTabWidgetFrame option;
  option.initFrom(this);
  option.shape = QTabBar::RoundedNorth;
  option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  option.rect.setTop(FBar->geometry().bottom() + 1 -
                     style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this));
  painter.drawPrimitive(QStyle::PE_FrameTabWidget, option);
}

// The key comes up from whichever control inside has the focus.
void TWrapTabWidget::keyPressEvent(QKeyEvent *event) {
  const bool tabKey = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
  if (!tabKey || !(event->modifiers() & Qt::ControlModifier) || count() < 2) {
    QWidget::keyPressEvent(event);
    return;
  }
  const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
  setCurrentIndex((currentIndex() + (back ? count() - 1 : 1)) % count());
}
