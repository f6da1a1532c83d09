#pragma once
// A check box whose caption wraps onto further lines when its row is too narrow for it, as a
// multi-line check box does; the caption stays one text, and a click on any of its lines
// toggles the box.
#include <QCheckBox>

class TWrapCheckBox : public QCheckBox {
  Q_OBJECT
public:
  explicit TWrapCheckBox(QWidget *parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

protected:
  void paintEvent(QPaintEvent *event) override;
  bool hitButton(const QPoint &pos) const override;

private:
  // Where the caption goes: right of the indicator, as wide as the box leaves.
  int TextLeft() const;
  QRect TextRect(int width) const;
};
