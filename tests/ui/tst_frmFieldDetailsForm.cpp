/*
 * Checks that a window filled in by the form's setup code has the expected widget classes,
 * captions, status tips, flags, button order and tab order. One window is built before the first
 * test and shared by the rest, so a test that altered a control would affect those after it. The
 * tab test comes last and is the one that shows the window and moves the focus; the others only
 * read properties.
 */
#include "FormTestKit.h"
#include "ui_frmFieldDetails.h"

#include <QtTest>

// The reminder pop-up's form: controls, captions and the status-line hints its code relies on.
class tst_frmFieldDetailsForm : public QObject {
  Q_OBJECT

  QWidget FWindow;
  // Plain pointers to controls that are children of FWindow, which deletes them; unusable until
  // initTestCase has run.
  Ui::frmFieldDetails FUi;

private slots:
  void initTestCase() { FUi.setupUi(&FWindow); }

  // The row name doubles as the object name, so no column holds it and a control renamed in the
  // form must be renamed here. QString() expects an empty text: a null and an empty string compare
  // as equal.
  void controls_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("statusTip");
    QTest::newRow("Label1") << u"QLabel"_qs << u"Datum a čas:"_qs << QString();
    QTest::newRow("txtTaskTime") << u"QLineEdit"_qs << QString() << QString();
    QTest::newRow("Label2") << u"QLabel"_qs << u"Připomenutí:"_qs << QString();
    QTest::newRow("txtRemindTime") << u"QLineEdit"_qs << QString() << QString();
    QTest::newRow("txtDescription") << u"QPlainTextEdit"_qs << QString() << QString();
    QTest::newRow("lblRepetitionInfo") << u"QLabel"_qs << QString() << QString();
    // The & belongs to the expected text and marks the Alt key letter. The letters marked in this
    // table (i, P, m, u, E, Z, H) all differ, so a new caption needs one that is still free.
    QTest::newRow("lblFieldRemindLaterAbsolute")
        << u"QLabel"_qs << u"Př&ipomenout v"_qs << QString();
    QTest::newRow("txtFieldRemindLaterAbsoluteDate") << u"QDateEdit"_qs << QString() << QString();
    QTest::newRow("txtFieldRemindLaterAbsoluteTime") << u"QTimeEdit"_qs << QString() << QString();
    QTest::newRow("cmdFieldRemindLaterAbsolute")
        << u"QPushButton"_qs << u"&Posunout"_qs
        << u"Nastavit čas připomenutí vybrané události na daný den a čas"_qs;
    QTest::newRow("lblFieldRemindLaterRelative")
        << u"QLabel"_qs << u"Připo&menout za"_qs << QString();
    QTest::newRow("txtFieldRemindLaterRelativeNumber") << u"QSpinBox"_qs << QString() << QString();
    QTest::newRow("txtFieldRemindLaterRelativeType") << u"QComboBox"_qs << QString() << QString();
    QTest::newRow("cmdFieldRemindLaterRelative")
        << u"QPushButton"_qs << u"Pos&unout"_qs
        << u"Posunout čas připomenutí vybrané události o uvedený interval od aktuálního data a času"_qs;
    QTest::newRow("cmdEdit") << u"QPushButton"_qs << u"&Editovat"_qs
                             << u"Zobrazí dialog pro editaci události"_qs;
    QTest::newRow("cmdHide")
        << u"QPushButton"_qs << u"&Zavřít"_qs
        << u"Zavře toto okno (pro opětovné zobrazení zaškrtněte pole v řádku s touto událostí na hlavním okně)"_qs;
    QTest::newRow("cbShowOnTheTop")
        << u"QCheckBox"_qs << u"Zobrazit navrchu"_qs
        << u"Je-li zaškrtnuto, bude se toto okno zobrazovat vždy nad ostatními"_qs;
    QTest::newRow("cmdDone")
        << u"QPushButton"_qs << u"&Hotovo"_qs
        << u"Jedná-li se o jednorázovou událost, odstraní ji z databáze, u opakovaných událostí posune datum události dle periody"_qs;
    QTest::newRow("Bevel1") << u"QFrame"_qs << QString() << QString();
    QTest::newRow("Bevel2") << u"QFrame"_qs << QString() << QString();
  }
  void controls() {
    QFETCH(QString, className);
    QFETCH(QString, caption);
    QFETCH(QString, statusTip);
    const QWidget *control = RowObject<QWidget>(&FWindow);
    QVERIFY(control);
    QCOMPARE(ClassName(control), className);
    QCOMPARE(Caption(control), caption);
    QCOMPARE(control->statusTip(), statusTip);
    // The pop-up shows no tool tips; its hints reach the main window's status line only.
    QVERIFY(control->toolTip().isEmpty());
  }

  void boxesAndLabels() {
    QVERIFY(FUi.txtTaskTime->isReadOnly());
    QVERIFY(!FUi.txtTaskTime->hasFrame());
    QVERIFY(FUi.txtTaskTime->font().bold());
    QVERIFY(FUi.txtRemindTime->isReadOnly());
    QVERIFY(!FUi.txtRemindTime->font().bold());
    QVERIFY(FUi.txtDescription->isReadOnly());
    QVERIFY(FUi.txtDescription->font().bold());
    QCOMPARE(FUi.txtDescription->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Alignment is a set of flags; this tests the right-hand bit alone and leaves the vertical
    // setting open.
    QVERIFY(FUi.lblRepetitionInfo->alignment() & Qt::AlignRight);
    QCOMPARE(FUi.lblFieldRemindLaterAbsolute->buddy(), FUi.txtFieldRemindLaterAbsoluteDate);
    QCOMPARE(FUi.lblFieldRemindLaterRelative->buddy(), FUi.txtFieldRemindLaterRelativeNumber);
    QVERIFY(FUi.txtFieldRemindLaterAbsoluteDate->calendarPopup());
    QVERIFY(FUi.txtFieldRemindLaterRelativeNumber->minimum() < 0);
    QVERIFY(!FUi.cbShowOnTheTop->isChecked());
    // Read before the tab test shows the window, so a window manager has had no chance to change
    // the size.
    QCOMPARE(FWindow.size(), QSize(408, 207));
    // A missing property would read as 0, so 3 also proves that it is set.
    QCOMPARE(FWindow.property("helpContext").toInt(), 3);
  }

  // Edit, close and the box sit on the left, apart from the done button on the right.
  void bottomRow() {
    QHBoxLayout *row = FUi.layButtons;
    // indexOf gives -1 for an item outside the row, so a control moved elsewhere fails the
    // comparison. With places 0 to 4 filled, the count of 5 rules out a further item.
    const QList<int> positions{row->indexOf(FUi.cmdEdit), row->indexOf(FUi.cmdHide),
                               row->indexOf(FUi.cbShowOnTheTop), row->indexOf(FUi.spcButtons),
                               row->indexOf(FUi.cmdDone)};
    QCOMPARE(positions, (QList<int>{0, 1, 2, 3, 4}));
    QCOMPARE(row->count(), 5);
  }

  // The done button starts the tab cycle: the box, the last stop, leads back to it. (Focusing
  // it when the window opens is the window's own code.)
  void doneButtonStartsTheTabCycle() {
    FWindow.show();
    // Keyboard focus needs an active window; without this wait focusWidget() could still be null.
    QVERIFY(QTest::qWaitForWindowActive(&FWindow));
    FUi.cbShowOnTheTop->setFocus();
    QTest::keyClick(FUi.cbShowOnTheTop, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), FUi.cmdDone);
    // The next stop is cmdHide although cmdEdit comes first in the row: tab order does not follow
    // layout order.
    QTest::keyClick(FUi.cmdDone, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), FUi.cmdHide);
    FWindow.hide();
  }
};

// Creates the QApplication before the test object, which is needed because FWindow is a widget and
// cannot be built without one.
QTEST_MAIN(tst_frmFieldDetailsForm)
#include "tst_frmFieldDetailsForm.moc"
