// The application object as the program creates it: Qt's own texts in Czech when the toolkit's
// translation is installed, the program's icon on every window, and every window on the screen.
#include "AppIcon.h"
#include "ToolkitTranslation.h"
#include "u_Application.h"
#include "u_frmAbout.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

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
};

int main(int argc, char *argv[]) {
  TOstrixApplication application(argc, argv);
  tst_Application test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_Application.moc"
