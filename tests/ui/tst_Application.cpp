// The application object as the program creates it: Qt's own texts in Czech when the toolkit's
// translation is installed, the program's icon on every window, every window on the screen, and
// the keys of every window.
#include "AppIcon.h"
#include "ToolkitTranslation.h"
#include "u_Application.h"
#include "u_frmAbout.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

namespace {

bool TranslationInstalled() {
  return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qtbase_cs.qm"));
}

QString CancelText() {
  QDialogButtonBox box(QDialogButtonBox::Cancel);
  return box.button(QDialogButtonBox::Cancel)->text();
}

} // namespace

class tst_Application : public QObject {
  Q_OBJECT

private slots:
  void toolkitSpeaksCzech() {
    if (!TranslationInstalled())
      QSKIP("Qt's Czech translation is not installed on this machine");
    QCOMPARE(CancelText(), u"Zrušit"_qs);
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), u"Hledat v:"_qs);
    QCalendarWidget calendar;
    QCOMPARE(calendar.locale().standaloneMonthName(12), u"prosinec"_qs);
  }

  // A desktop without the translation: nothing is installed and nothing fails.
  void missingTranslationIsNoFailure() {
    QTemporaryDir empty;
    QVERIFY(!Platform::InstallToolkitTranslation(empty.path()));
  }

  // A window placed partly off the screen, or larger than it, opens wholly on it.
  void windowsOpenOnTheScreen_data() {
    QTest::addColumn<QRect>("placed");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::newRow("past the right bottom corner")
        << QRect(area.right() - 100, area.bottom() - 50, 300, 200);
    QTest::newRow("above and left") << QRect(area.left() - 200, area.top() - 120, 300, 200);
    QTest::newRow("larger than the screen") << QRect(area.topLeft(), area.size() + QSize(400, 300));
  }
  void windowsOpenOnTheScreen() {
    QFETCH(QRect, placed);
    QWidget window;
    window.setGeometry(placed);
    window.show();
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(window.frameGeometry()));
  }

  // The about box paints the application's icon into its band; a new dialog carries it too.
  void everyWindowHasTheProgramIcon() {
    QVERIFY(!QApplication::windowIcon().isNull());
    QDialog dialog;
    QCOMPARE(dialog.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    TfrmAbout about;
    const QPixmap band = about.findChild<QLabel *>(u"imgIcon"_qs)->pixmap();
    QVERIFY(!band.isNull());
    const QImage image = band.toImage();
    bool painted = false;
    for (int y = 0; y < image.height() && !painted; ++y)
      for (int x = 0; x < image.width() && !painted; ++x)
        painted = image.pixelColor(x, y) != image.pixelColor(0, 0);
    QVERIFY(painted);
    QVERIFY(!Platform::ApplicationIconSvg().isEmpty());
  }

  // Enter presses the focused button once, in a dialog or any other window, a tool button and a
  // button the dialog keeps from its own Enter included; from a text box a dialog's Enter still
  // presses its default button.
  void enterPressesTheFocusedButton_data() {
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("focused"); // "button", "button without Enter", "tool", "text"
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    const Qt::KeyboardModifiers none;
    QTest::newRow("window") << false << u"button"_qs << none;
    QTest::newRow("window, keypad Enter")
        << false << u"button"_qs << Qt::KeyboardModifiers(Qt::KeypadModifier);
    QTest::newRow("window, tool button") << false << u"tool"_qs << none;
    QTest::newRow("dialog") << true << u"button"_qs << none;
    QTest::newRow("dialog, button without Enter of its own")
        << true << u"button without Enter"_qs << none;
    QTest::newRow("dialog, tool button") << true << u"tool"_qs << none;
    QTest::newRow("dialog, text box") << true << u"text"_qs << none;
  }
  void enterPressesTheFocusedButton() {
    QFETCH(bool, dialog);
    QFETCH(QString, focused);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    std::unique_ptr<QWidget> window =
        dialog ? std::make_unique<QDialog>() : std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    auto *text = new QLineEdit;
    auto *button = new QPushButton(u"&Posunout"_qs);
    auto *tool = new QToolButton;
    tool->setText(u"..."_qs);
    auto *fallback = new QPushButton(u"&OK"_qs);
    for (QWidget *w : std::initializer_list<QWidget *>{text, button, tool, fallback})
      layout->addWidget(w);
    if (dialog) {
      button->setAutoDefault(focused != u"button without Enter");
      fallback->setDefault(true);
    }
    QWidget *target = focused == u"text"   ? static_cast<QWidget *>(text)
                      : focused == u"tool" ? static_cast<QWidget *>(tool)
                                           : static_cast<QWidget *>(button);
    int targetClicks = 0;
    int fallbackClicks = 0;
    if (target != text)
      connect(static_cast<QAbstractButton *>(target), &QAbstractButton::clicked,
              [&] { ++targetClicks; });
    connect(fallback, &QPushButton::clicked, [&] { ++fallbackClicks; });
    window->show();
    target->setFocus();
    QTest::keyClick(target, modifiers ? Qt::Key_Enter : Qt::Key_Return, modifiers);
    QCOMPARE(targetClicks, target == text ? 0 : 1);
    QCOMPARE(fallbackClicks, target == text ? 1 : 0);
  }

  // Alt+Down and F4 open a date box's calendar on the box's own date, as they open a list; the
  // date changes only once the user picks another one there.
  void dateBoxKeysOpenTheCalendar_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::AltModifier)
                              << false << true;
    QTest::newRow("F4") << int(Qt::Key_F4) << Qt::KeyboardModifiers() << false << true;
    QTest::newRow("Ctrl+F4") << int(Qt::Key_F4) << Qt::KeyboardModifiers(Qt::ControlModifier)
                             << false << false;
    QTest::newRow("read-only box")
        << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::AltModifier) << true << false;
  }
  void dateBoxKeysOpenTheCalendar() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, readOnly);
    QFETCH(bool, opens);
    const QDate date(2030, 10, 11);
    QDateEdit box(date);
    box.setCalendarPopup(true);
    box.setReadOnly(readOnly);
    box.show();
    box.setFocus();
    QTest::keyClick(&box, Qt::Key(key), modifiers);
    QCOMPARE(box.date(), date);
    QWidget *popup = QApplication::activePopupWidget();
    QCOMPARE(popup != nullptr, opens);
    if (!popup)
      return;
    QCOMPARE(popup, box.calendarWidget()->window());
    QCOMPARE(box.calendarWidget()->selectedDate(), date);
    QTest::keyClick(box.calendarWidget()->focusWidget(), Qt::Key_Down);
    QTest::keyClick(box.calendarWidget()->focusWidget(), Qt::Key_Return);
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(box.date(), date.addDays(7));
  }
};

int main(int argc, char *argv[]) {
  TOstrixApplication application(argc, argv);
  tst_Application test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_Application.moc"
