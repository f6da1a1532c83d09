/*
 * Drives the about window through its public calls and checks two layers: the record of texts that
 * AboutInfo() returns and the labels the user sees, found by object name. SetField changes the
 * record alone; the labels follow when RedrawAboutInfo or a SetLang with a known language runs, so
 * the tests compare the layers separately. The texts draw on two states shared by the whole
 * process, the App structure and the application title, which the setup slots fill before the
 * forms are built. The link test at the end clicks the labels and compares the addresses that were
 * opened.
 */
#include "Errors.h"
#include "MessageBox.h"
#include "WebStandIns.h"
#include "ostrix_config.h"
#include "u_LinkLabel.h"
#include "u_QvFileLib.h"
#include "u_frmAbout.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {
const QString Holder = QStringLiteral(OSTRIX_COPYRIGHT);

// AName must be the object name of a QLabel in the form, as findChild gives null for an unknown
// one. Link labels are found too; for them this is the generated rich text, while Caption() keeps
// the markup as it was set.
QString LabelText(const TfrmAbout &AForm, const char *AName) {
  return AForm.findChild<QLabel *>(QLatin1String(AName))->text();
}
} // namespace

class TestfrmAbout : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void languageTables();
  void otherLanguagesChangeNothing();
  void emptyVersion();
  void copyrightYears_data();
  void copyrightYears();
  void setField_data();
  void setField();
  void easterEgg();
  void enterAndEscClose_data();
  void enterAndEscClose();
  void opensWithOKFocused();
  void linksOpenOnlyWebAndMail();
};

void TestfrmAbout::initTestCase() {
  InitAppInfo();
}

// Qt Test calls this before every test function and every data row. The title has to be set anew
// each time because languageTables changes it for the whole process.
void TestfrmAbout::init() {
  Platform::SetApplicationTitle(QStringLiteral("Quorvan Kolibrant"));
}

void TestfrmAbout::languageTables() {
  TfrmAbout form;
  // Made in English.
  QCOMPARE(form.AktLang(), 1);
  QCOMPARE(form.windowTitle(), QStringLiteral("About..."));
  QCOMPARE(LabelText(form, "lblTitle"), QStringLiteral("Quorvan Kolibrant"));
  QCOMPARE(LabelText(form, "lblVersion"), QStringLiteral("Version " OSTRIX_VERSION_STRING));
  QCOMPARE(LabelText(form, "lblCopyright"), QStringLiteral("Copyright © ") + Holder + " 2004");
  QCOMPARE(form.AboutInfo().URLProgram, QStringLiteral("{RedirTo:quorvan:en}"));

  // Changed after the form was built: the "(2)" turning up in the record shows that SetLang reads
  // the title afresh.
  Platform::SetApplicationTitle(QStringLiteral("(2) Quorvan Kolibrant"));
  form.SetLang(0);
  const TAboutInfo &I = form.AboutInfo();
  QCOMPARE(I.Title, QStringLiteral("(2) Quorvan Kolibrant"));
  QCOMPARE(I.Version, QStringLiteral("Verze " OSTRIX_VERSION_STRING));
  QCOMPARE(I.AllRightsReserved, QString());
  QCOMPARE(I.URLUser, QStringLiteral(OSTRIX_WEB_HOST));
  QCOMPARE(I.URLProgram, QStringLiteral("{RedirTo:quorvan:cs}"));
  QCOMPARE(I.Email, QStringLiteral(OSTRIX_SUPPORT_EMAIL));
  QCOMPARE(I.Warning, QString());
  QCOMPARE(I.OK, QStringLiteral("&OK"));
  QCOMPARE(I.FormTitle, QStringLiteral("O programu..."));
  QCOMPARE(I.BottomInfo, QString());
  // SetLang redraws.
  QCOMPARE(form.windowTitle(), QStringLiteral("O programu..."));
  QCOMPARE(LabelText(form, "lblVersion"), I.Version);
  QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("cmdOK"))->text(), QStringLiteral("&OK"));
  // The caption carries the macro unexpanded; the address is made from it only when the link is
  // clicked.
  QCOMPARE(form.findChild<TQvLinkLabel *>(QStringLiteral("lblURL"))->Caption(),
           QStringLiteral("<url={RedirTo:quorvan:cs}>" OSTRIX_WEB_HOST "</url>"));
  QCOMPARE(form.findChild<TQvLinkLabel *>(QStringLiteral("lblEmail"))->Caption(),
           QStringLiteral("<mail>" OSTRIX_SUPPORT_EMAIL "</mail>"));
  // The user sees the texts alone, as links.
  QVERIFY(LabelText(form, "lblURL").contains(QStringLiteral(">" OSTRIX_WEB_HOST "</a>")));
  QVERIFY(LabelText(form, "lblEmail").contains(QStringLiteral(">" OSTRIX_SUPPORT_EMAIL "</a>")));
}

void TestfrmAbout::otherLanguagesChangeNothing() {
  TfrmAbout form;
  form.SetLang(0);
  // A marker held in the record alone: reloading a language would overwrite it with the
  // application title, and a redraw would bring it into lblTitle.
  form.SetField(QStringLiteral("Title"), QStringLiteral("Changed"));
  // The values next to the two known languages, 0 and 1, on either side.
  for (int lang : {2, -1}) {
    form.SetLang(lang);
    QCOMPARE(form.AktLang(), 0);
    QCOMPARE(form.AboutInfo().Title, QStringLiteral("Changed"));
    QCOMPARE(form.AboutInfo().FormTitle, QStringLiteral("O programu..."));
    // No redraw either.
    QCOMPARE(LabelText(form, "lblTitle"), QStringLiteral("Quorvan Kolibrant"));
  }
}

void TestfrmAbout::emptyVersion() {
  const QString kept = App.Version;
  App.Version.clear();
  TfrmAbout form;
  form.SetLang(0);
  // Put back before the comparison, since a failing QCOMPARE leaves the function at once and later
  // tests would run with an empty version. The record keeps the text made while it was empty, with
  // the blank after "Verze".
  App.Version = kept;
  QCOMPARE(form.AboutInfo().Version, QStringLiteral("Verze "));
}

void TestfrmAbout::copyrightYears_data() {
  QTest::addColumn<QString>("years");
  QTest::addColumn<QString>("copyright");
  // A single year stands after the holder; the ranges and the list in the other rows stand before
  // it.
  QTest::newRow("one year") << "2004" << QStringLiteral("Copyright © ") + Holder + " 2004";
  QTest::newRow("range with blanks")
      << "2000 - 2010" << QStringLiteral("Copyright © 2000 - 2010 ") + Holder;
  QTest::newRow("list") << "2000,2005" << QStringLiteral("Copyright © 2000,2005 ") + Holder;
  QTest::newRow("range") << "2003-2025" << QStringLiteral("Copyright © 2003-2025 ") + Holder;
}

void TestfrmAbout::copyrightYears() {
  QFETCH(QString, years);
  TfrmAbout form;
  // Each call starts from the pattern again: the last one wins.
  form.SetField(QStringLiteral("Copyright_Year"), QStringLiteral("1999 - 2001"));
  // With "2004" the years must move from before the holder to after it, and nothing of "1999 -
  // 2001" may remain.
  form.SetField(QStringLiteral("Copyright_Year"), years);
  QTEST(form.AboutInfo().Copyright, "copyright");
  form.RedrawAboutInfo();
  QTEST(LabelText(form, "lblCopyright"), "copyright");
}

void TestfrmAbout::setField_data() {
  QTest::addColumn<QStringList>("fields"); // name, text, name, text, ...
  QTest::addColumn<QString>("version");
  QTest::addColumn<QString>("warning");
  QTest::addColumn<QString>("bottom");
  QTest::addColumn<QString>("title");
  const QString version = QStringLiteral("Version " OSTRIX_VERSION_STRING);
  const QString title = QStringLiteral("Quorvan Kolibrant");
  // Each addition joins what is already there: the version grows by " beta" and then by "!", while
  // Warning and BottomInfo start empty and end as "ab" and "xy".
  QTest::newRow("appending twice")
      << QStringList{"Version_Add",  " beta", "Version_Add",     "!", "Warning__Add",    "a",
                     "Warning__Add", "b",     "BottomInfo__Add", "x", "BottomInfo__Add", "y"}
      << version + " beta!"
      << "ab"
      << "xy" << title;
  // Version brings in a pattern with two macros; "1.2" takes the place of {App.Version} and the
  // date that of {App.TimeStamp}.
  QTest::newRow("number and stamp placed")
      << QStringList{"Version",       "V {App.Version} {App.TimeStamp}",
                     "Version_Num",   "1.2",
                     "App.TimeStamp", "01.02.2010"}
      << "V 1.2 01.02.2010"
      << ""
      << "" << title;
  // Names must match exactly, so "title", "Titles" and the empty name are passed over without an
  // error and the texts stay as they were.
  QTest::newRow("other letter case or name")
      << QStringList{"title", "x", "Titles", "y", "", "z"} << version << ""
      << "" << title;
}

void TestfrmAbout::setField() {
  QFETCH(QStringList, fields);
  TfrmAbout form;
  for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
    form.SetField(fields[i], fields[i + 1]);
  QTEST(form.AboutInfo().Version, "version");
  QTEST(form.AboutInfo().Warning, "warning");
  QTEST(form.AboutInfo().BottomInfo, "bottom");
  QTEST(form.AboutInfo().Title, "title");
}

void TestfrmAbout::easterEgg() {
  TfrmAbout form;
  // Eight of the nine characters must pass quietly: an exception here is outside the try block and
  // would escape the test.
  for (const QChar c : QStringLiteral("EasterEg"))
    form.cmdOKKeyPress(c);
  try {
    form.cmdOKKeyPress(QLatin1Char('g'));
    QFAIL("no error raised");
  } catch (const Exception &e) {
    QCOMPARE(e.Message(), QStringLiteral("Congratulation, you've found an EasterEgg feature! "
                                         "You're really lucky. \r\nNote: This is not a bug, this "
                                         "is a feature."));
  }
  // A wrong first character spoils the match for the rest of the window's life.
  TfrmAbout other;
  // The full word follows twice after the "x"; the test passes when no exception leaves the loop.
  for (const QChar c : QStringLiteral("xEasterEggEasterEgg"))
    other.cmdOKKeyPress(c);
}

void TestfrmAbout::enterAndEscClose_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("result");
  QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
  QTest::newRow("Esc") << int(Qt::Key_Escape) << int(QDialog::Rejected);
}

void TestfrmAbout::enterAndEscClose() {
  QFETCH(int, key);
  TfrmAbout form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  // The key goes to the button, not to the form, as it would for a user. The dialog's result then
  // tells the two ways of closing apart.
  QTest::keyClick(form.findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::Key(key));
  QVERIFY(!form.isVisible());
  QTEST(form.result(), "result");
}

// Space closes it at once, and the characters typed go to the OK button.
void TestfrmAbout::opensWithOKFocused() {
  TfrmAbout form;
  form.show();
  // There is a focus widget only while a window of the application is active, and activation may
  // arrive later through the event loop, hence the retrying comparison.
  QApplication::setActiveWindow(&form);
  QTRY_COMPARE(QApplication::activeWindow(), &form);
  QCOMPARE(QApplication::focusWidget(), form.findChild<QPushButton *>(QStringLiteral("cmdOK")));
}

void TestfrmAbout::linksOpenOnlyWebAndMail() {
  UrlRecorder opener;
  TfrmAbout form;
  auto *url = form.findChild<TQvLinkLabel *>(QStringLiteral("lblURL"));
  auto *mail = form.findChild<TQvLinkLabel *>(QStringLiteral("lblEmail"));
  const auto click = [&form](TQvLinkLabel *ALabel) {
    // SetField leaves the old caption in the label, so without this redraw the click would follow
    // the previous target.
    form.RedrawAboutInfo();
    ALabel->ClickElement(0);
  };
  // The redirect macro becomes the maker's page on the redirect service.
  click(url);
  form.SetField(QStringLiteral("URLProgram"), QStringLiteral("https://quorvan.example/cs"));
  click(url);
  // A target that is no web address falls back to the page shown ...
  form.SetField(QStringLiteral("URLProgram"), QStringLiteral("file:///etc/passwd"));
  click(url);
  // ... and opens nothing when that is none either.
  form.SetField(QStringLiteral("URLUser"), QStringLiteral("ftp://quorvan.example/"));
  // URLProgram still holds the file address from the step before, so both candidates are refused.
  click(url);
  click(mail);
  // Five clicks leave four addresses in click order; the fourth click, with the ftp page, adds
  // none.
  QCOMPARE(
      opener.Opened,
      (QStringList{TQvLinkLabel::ExpandLinkURL(QStringLiteral("{RedirTo:quorvan:en}")),
                   QStringLiteral("https://quorvan.example/cs"), QStringLiteral(OSTRIX_WEB_HOST),
                   QStringLiteral("mailto:" OSTRIX_SUPPORT_EMAIL)}));
}

QTEST_MAIN(TestfrmAbout)
#include "tst_frmAbout.moc"
