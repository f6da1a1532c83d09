#pragma once
// A page control whose tabs wrap onto further rows instead of scrolling out of sight, as
// multi-line tabs do: every page's caption stays visible, and each takes one click. The rows are
// stretched to the full width, and the row of the current tab sits next to the pages.
#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QStackedWidget;
class TWrapTab;

// The tabs alone, laid out in as many rows as the width needs.
class TWrapTabBar : public QWidget {
  Q_OBJECT
public:
  explicit TWrapTabBar(QWidget *parent = nullptr);

  int addTab(const QString &text);
  void setTabText(int index, const QString &text);
  int count() const { return FTabs.size(); }
  // A tab is a button of its own: its geometry is where it shows.
  QAbstractButton *tab(int index) const;
  int currentIndex() const;
  void setCurrentIndex(int index);
  // The tabs take no more rows than this (0: as many as they need); the bar then asks for the
  // width that so few rows need.
  void setMaximumRowCount(int count);
  int maximumRowCount() const { return FMaximumRowCount; }

  // Preferred: every tab in one row; at the least, the width the rows allowed need.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

signals:
  void currentChanged(int index);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  // The tabs' indexes, row by row, in tab order; each row is filled as far as the width goes.
  QList<QList<int>> Rows(int width) const;
  int RowHeight() const;
  int NarrowestWidth(int rows) const;
  void TabsChanged();
  void LayoutTabs();

  QList<TWrapTab *> FTabs;
  QButtonGroup *FGroup;
  int FMaximumRowCount = 0;
};

// The tab bar over a stack of pages. The pages come from the form through addPage; a page's
// window title is its tab's caption. Ctrl+Tab and Ctrl+Shift+Tab move to the next and the
// previous page from anywhere inside.
class TWrapTabWidget : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int maximumRowCount READ maximumRowCount WRITE setMaximumRowCount)
public:
  explicit TWrapTabWidget(QWidget *parent = nullptr);

  void addPage(QWidget *page);
  int count() const;
  QWidget *widget(int index) const;
  int currentIndex() const;
  void setCurrentIndex(int index);
  QWidget *currentWidget() const;
  void setCurrentWidget(QWidget *page);
  TWrapTabBar *tabBar() const { return FBar; }
  void setMaximumRowCount(int count) { FBar->setMaximumRowCount(count); }
  int maximumRowCount() const { return FBar->maximumRowCount(); }

protected:
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  TWrapTabBar *FBar;
  QStackedWidget *FStack;
};
