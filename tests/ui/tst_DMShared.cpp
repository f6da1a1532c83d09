// The shared module: reminder sound, pictures, Help and Edit actions, timer lock and log
// hand-over, help pages.
#include "Help.h"
#include "OpenerStandIn.h"
#include "ScriptedBoxes.h"
#include "TestFiles.h"
#include "UrlOpener.h"
#include "WavePlayer.h"
#include "u_CsvExport.h"
#include "u_DMShared.h"
#include "u_Log.h"
#include "u_QvFileLib.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtEndian>
#include <QtTest>

namespace {

// A short, silent 16-bit PCM mono wave file.
void WriteWave(const QString &AFileName) {
  // 800 samples at 8000 per second last a tenth of a second. With two bytes each they make 1600
  // bytes of sound, and the whole file has 1644 bytes.
  const quint32 samples = 800, rate = 8000;
  QByteArray data;
  // Wave files store numbers with the low byte first. The two helpers write them that way on any
  // machine, where copying the value from memory would depend on the processor.
  const auto u32 = [&data](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    data.append(b, 4);
  };
  const auto u16 = [&data](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    data.append(b, 2);
  };
  data.append("RIFF");
  // The size of everything after this field: 4 bytes for "WAVE", 24 for the format chunk with its
  // header, 8 for the header of the data chunk, and the samples. Here that is 36 + 1600 = 1636.
  u32(36 + samples * 2);
  data.append("WAVEfmt ");
  // The length of the format chunk, which the six values up to "data" must fill exactly: 2 + 2 + 4
  // + 4 + 2 + 2 = 16 bytes.
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  // Bytes per second, 8000 * 2 = 16000. It has to agree with the frame size of 2 and the 16 bits
  // per sample written after it.
  u32(rate * 2);
  u16(2);
  u16(16);
  data.append("data");
  u32(samples * 2);
  data.append(QByteArray(samples * 2, '\0'));
  QFile file(AFileName);
  if (file.open(QIODevice::WriteOnly))
    file.write(data);
}

} // namespace

// Most tests create the module as a local variable, and it registers itself in the global DMShared
// pointer while it lives. It has to be gone at the end of a test, or the next one would start with
// a module already registered.
class tst_DMShared : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();

  void globalFollowsTheModule();
  void playSound_data();
  void playSound();
  void wavePlayerGivesUpAFileThatNeverLoads();
  void imagesHaveTheirRoles();
  void actionsCarryTheirTexts_data();
  void actionsCarryTheirTexts();
  void helpActionsAreOfferedForumHidden();
  void helpContentsOpensTheTableOfContents();
  void helpContextsHaveTheirOwnPages();
  void helpWithoutABrowserNamesThePage_data();
  void helpWithoutABrowserNamesThePage();
  void helpExplainsWhatTheWindowsReferTo();
  void editActionsActOnTheFocusedTextBox();
  void lockTimersIsForwarded();
  void logAddIsForwarded();

private:
  // Holds the sound files of the tests and serves as configuration folder. It is removed together
  // with the test object, after the last test.
  QTemporaryDir FDir;
};

void tst_DMShared::initTestCase() {
  QVERIFY(FDir.isValid());
  // Has to be set before InitAppInfo, so that settings looked up through this variable come from
  // the temporary folder and not from the user's own configuration.
  qputenv("XDG_CONFIG_HOME", FDir.path().toUtf8());
  InitAppInfo();
}

void tst_DMShared::globalFollowsTheModule() {
  QVERIFY(!DMShared);
  {
    // The inner block ends the module's life before the last check: the pointer must be set by its
    // creation and cleared by its destruction.
    TDMShared dm;
    QCOMPARE(DMShared, &dm);
  }
  QVERIFY(!DMShared);
}

void tst_DMShared::playSound_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<bool>("result");
  // Rows are built after initTestCase has run, so the folder is there and the file can be written
  // once for all rows.
  const QString wave = FDir.filePath("ding.wav");
  WriteWave(wave);
  // Switched off, the call succeeds whatever the name is, because there is nothing to do. Switched
  // on, an empty name, a missing file and a folder are refused at once.
  QTest::newRow("off, empty name") << "" << false << true;
  QTest::newRow("off, missing file") << FDir.filePath("none.wav") << false << true;
  QTest::newRow("off, real file") << wave << false << true;
  QTest::newRow("on, empty name") << "" << true << false;
  QTest::newRow("on, missing file") << FDir.filePath("none.wav") << true << false;
  QTest::newRow("on, a folder") << FDir.path() << true << false;
  QTest::newRow("on, real file") << wave << true << true;
}

void tst_DMShared::playSound() {
  QFETCH(QString, file);
  QFETCH(bool, enabled);
  QFETCH(bool, result);
  TDMShared dm;
  QCOMPARE(dm.PlaySound(file, enabled), result);
  // Switched off, the player is not even told the name.
  QCOMPARE(dm.wPlayer().FileName(), enabled ? file : QString());
}

void tst_DMShared::wavePlayerGivesUpAFileThatNeverLoads() {
  const QString notWave = FDir.filePath("text.wav");
  WriteAll(notWave, "this is no sound");
  // A short limit of 50, so that the test does not have to wait for the player's usual patience.
  Platform::TWavePlayer player(nullptr, 50);
  // Starting succeeds, since the file exists; that it holds no sound shows only later, while it
  // loads. The waiting check on the next line keeps the event loop running, which the player needs
  // to notice this.
  QVERIFY(player.Play(notWave));
  QTRY_VERIFY_WITH_TIMEOUT(!player.Loading(), 2000);
  QCOMPARE(player.FileName(), notWave);
}

void tst_DMShared::imagesHaveTheirRoles() {
  TDMShared dm;
  // imgUnassigned is the first index without a picture, so the loop covers every index that must
  // have one. Indexes outside the range, such as 40 and -1, must give an empty icon and not fail.
  for (int i = 0; i < TDMShared::imgUnassigned; ++i)
    QVERIFY2(!dm.Image(i).pixmap(16, 16).isNull(), qPrintable(QString::number(i)));
  QVERIFY(dm.Image(TDMShared::imgUnassigned).isNull());
  QVERIFY(dm.Image(40).isNull());
  QVERIFY(dm.Image(-1).isNull());
  QVERIFY(dm.actHelpContents->icon().isNull());
}

void tst_DMShared::actionsCarryTheirTexts_data() {
  // The position in ActionList1, so reordering that list breaks these rows. Qt stores the plain
  // literals in the text columns as QString, read as UTF-8, which the Czech texts depend on.
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("tip");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QString>("shortcut");
  QTest::addColumn<QString>("category");
  QTest::newRow("actHelpAutoCheckUpdate")
      << 0 << "Existuje novější verze?"
      << "Existuje novější verze?"
      << "Zkontroluje, zda je na internetu dostupná novější verze programu"
      << ""
      << "Help";
  QTest::newRow("actHelpIssueTracker")
      << 1 << "Máte nápad či připomínku?"
      << "Máte nápad či připomínku?"
      << "Dejte o svých nápadech a připomínkách vědět autorovi programu - Vaše odezva je důležitá!"
      << ""
      << "Help";
  QTest::newRow("actHelpContents") << 2 << "Témata nápovědy"
                                   << "Témata nápovědy"
                                   << "Zobrazí nápovědu k programu"
                                   << ""
                                   << "Help";
  QTest::newRow("actHelpVisitWWW") << 3 << "Navštívit internetovou stránku produktu"
                                   << "Navštívit internetovou stránku produktu"
                                   << "Zobrazí internetovou stránku produktu ve výchozím prohlížeči"
                                   << ""
                                   << "Help";
  // Caption and tip differ on purpose here: the dots belong to the menu text only.
  QTest::newRow("actHelpAbout") << 4 << "O aplikaci..."
                                << "O aplikaci"
                                << "Zobrazí okno s informacemi o programu, o verzi, autorovi, "
                                   "kontaktní údajích, autorských právech..."
                                << ""
                                << "Help";
  QTest::newRow("miEditUndo") << 5 << "Zpět"
                              << "Zpět"
                              << "Vrátí poslední akci (pouze text)"
                              << "Ctrl+Z"
                              << "Edit";
  QTest::newRow("miEditCut") << 6 << "Vyjmout"
                             << "Vyjmout"
                             << "Vyjme výběr a umístí ho do schránky"
                             << "Ctrl+X"
                             << "Edit";
  QTest::newRow("miEditCopy") << 7 << "Kopírovat"
                              << "Kopírovat"
                              << "Zkopíruje výběr do schránky"
                              << "Ctrl+C"
                              << "Edit";
  QTest::newRow("miEditPaste") << 8 << "Vložit"
                               << "Vložit"
                               << "Výběr nahradí obsahem schránky"
                               << "Ctrl+V"
                               << "Edit";
  QTest::newRow("miEditSelectAll") << 9 << "Vybrat vše"
                                   << "Vybrat vše"
                                   << "Označí vše (v rámci daného objektu)"
                                   << "Ctrl+A"
                                   << "Edit";
  // The line break within the status text is part of the expected value and is compared character
  // by character.
  QTest::newRow("actHelpForum")
      << 10 << "Fórum programu na internetu"
      << "Fórum programu na internetu"
      << "Zobrazí internetovou \r\nstránku diskuzního fóra produktu ve výchozím prohlížeči"
      << ""
      << "Help";
  QTest::newRow("actHelpDonation") << 11 << "Dotace - Podpořte autora"
                                   << "Dotace programu"
                                   << "Podpořte autora a přispějte na vývoj programu"
                                   << ""
                                   << "Help";
}

void tst_DMShared::actionsCarryTheirTexts() {
  QFETCH(int, index);
  QFETCH(QString, caption);
  QFETCH(QString, tip);
  QFETCH(QString, status);
  QFETCH(QString, shortcut);
  QFETCH(QString, category);
  TDMShared dm;
  const QAction *action = dm.ActionList1().at(index);
  QCOMPARE(action->text(), caption);
  QCOMPARE(action->toolTip(), tip);
  QCOMPARE(action->statusTip(), status);
  // The portable form gives "Ctrl+Z" on every platform and in every language, while the native
  // form may differ.
  QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), shortcut);
  QCOMPARE(action->property("Category").toString(), category);
}

void tst_DMShared::helpActionsAreOfferedForumHidden() {
  TDMShared dm;
  // The forum entry is hidden, and Qt disables a hidden action by itself.
  for (QAction *action : {dm.actHelpAbout, dm.actHelpAutoCheckUpdate, dm.actHelpVisitWWW,
                          dm.actHelpIssueTracker, dm.actHelpDonation})
    QVERIFY2(action->isEnabled(), qPrintable(action->text()));
  QVERIFY(!dm.actHelpForum->isVisible());
  QVERIFY(dm.actHelpDonation->isVisible());
  QVERIFY(dm.actHelpContents->isEnabled());
  QVERIFY(dm.actHelpAbout->isEnabled());
}

void tst_DMShared::helpContentsOpensTheTableOfContents() {
  QList<QUrl> opened;
  // Catches the address so that no browser starts. Returning true reports the page as opened,
  // which keeps the error message for a failed opening away.
  Platform::SetUrlOpenHandler([&](const QUrl &url) {
    opened.append(url);
    return true;
  });
  TDMShared dm;
  dm.actHelpContents->trigger();
  // The handler refers to the local list, so it is taken out before the checks: a failing check
  // leaves the function at once, and the handler would then outlive the list.
  Platform::SetUrlOpenHandler({});
  QCOMPARE(opened.size(), 1);
  QVERIFY(opened.first().isLocalFile());
  QCOMPARE(QFileInfo(opened.first().toLocalFile()).fileName(), QStringLiteral("index.html"));
  QVERIFY(QFileInfo(opened.first().toLocalFile()).isFile());
}

void tst_DMShared::helpContextsHaveTheirOwnPages() {
  // A set, so a page shared by two contexts counts once and the total falls short of the number
  // expected below.
  QSet<QString> pages;
  for (int context = Platform::hcContents; context <= Platform::hcMainWindow; ++context) {
    const QString page = Platform::HelpPageFileName(context);
    QVERIFY2(QFileInfo(page).isFile(), qPrintable(page));
    pages.insert(page);
    QVERIFY(ReadAll(page).contains("lang=\"cs\""));
  }
  QCOMPARE(pages.size(), 5);
  // A context without a page of its own falls back to the contents, so the help key always has
  // something to show.
  QCOMPARE(Platform::HelpPageFileName(99), Platform::HelpPageFileName(Platform::hcContents));
}

// Where nothing opens web pages, the user learns which file to open by hand, whichever way the
// help was asked for: at once when the desktop has no opener, else when its opener gives up.
void tst_DMShared::helpWithoutABrowserNamesThePage_data() {
  QTest::addColumn<bool>("byKey");
  QTest::addColumn<int>("context");
  QTest::addColumn<bool>("hasOpener");
  QTest::addColumn<int>("exitStatus");
  QTest::newRow("help contents, no browser") << false << int(Platform::hcContents) << true << 3;
  QTest::newRow("F1 in the options, browser failed")
      << true << int(Platform::hcOptions) << true << 4;
  // The exit status is not used in this row: without an opener no process is started that could
  // return one.
  QTest::newRow("no opener on the desktop") << false << int(Platform::hcContents) << false << 0;
}

void tst_DMShared::helpWithoutABrowserNamesThePage() {
  QFETCH(bool, byKey);
  QFETCH(int, context);
  QFETCH(bool, hasOpener);
  QFETCH(int, exitStatus);
  ScriptedBoxes boxes;
  // Stands in for the desktop's opener and records its arguments. An empty optional means that
  // there is no opener at all, which is a different case from an opener that fails.
  OpenerStandIn opener(hasOpener ? std::optional<int>(exitStatus) : std::nullopt);
  TDMShared dm;
  QWidget window;
  // The help key finds its page through this property of the window. The text box has the focus
  // but no context of its own, so the window's context has to be used.
  window.setProperty("helpContext", context);
  Platform::InstallHelpKey(&window);
  auto *edit = new QLineEdit(&window);
  if (byKey) {
    window.show();
    edit->setFocus();
    QApplication::setActiveWindow(&window);
    // The key press goes to the window as a whole, so the window must be active and the focus set
    // before it is sent.
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    QTest::keyClick(window.windowHandle(), Qt::Key_F1);
  } else {
    dm.actHelpContents->trigger();
  }
  // Checked before any waiting: without an opener the box must have appeared during the call
  // itself. With one, it can come only after the process has ended, which the next line waits for.
  if (!hasOpener)
    QCOMPARE(boxes.Requests.size(), size_t(1));
  QTRY_VERIFY(!OpenerStandIn::Running());
  QCOMPARE(opener.Arguments(),
           hasOpener ? QStringList{QUrl::fromLocalFile(Platform::HelpPageFileName(context))
                                       .toString(QUrl::FullyEncoded)}
                     : QStringList());
  // Counted again after the opener has finished, so a second box for the same failure would be
  // noticed.
  QCOMPARE(boxes.Requests.size(), size_t(1));
  QCOMPARE(boxes.Requests[0].Icon, Platform::TMsgIcon::Error);
  QCOMPARE(
      boxes.Requests[0].Text,
      u"Nápovědu se nepodařilo otevřít. Otevřete prosím soubor %1 ve webovém prohlížeči."_qs.arg(
          Platform::HelpPageFileName(context)));
}

// The windows send the user to the help: the options dialog for the start-up parameters ("viz
// nápověda"), the file error dialog, through the contents, for the file formats, among them the
// 2.x text database and the CSV columns the wizard writes.
void tst_DMShared::helpExplainsWhatTheWindowsReferTo() {
  const auto read = [](const QString &fileName) { return QString::fromUtf8(ReadAll(fileName)); };
  const QString options = read(Platform::HelpPageFileName(Platform::hcOptions));
  QVERIFY(options.contains(QStringLiteral("/Open")));
  QVERIFY(options.contains(QStringLiteral("/WindowState Minimize|Maximize|Normal")));

  const QString contents = Platform::HelpPageFileName(Platform::hcContents);
  QString reachable = read(contents);
  // Takes the target up to the closing quote or "#": "a.html#part" gives "a.html". A link that
  // begins with "#" stays on its own page and does not match.
  static const QRegularExpression link(QStringLiteral("href=\"([^\"#]+)"));
  // Follows the links one step from the contents and joins all the text, so a topic may stand on
  // any page the contents lead to directly. A page linked only from another topic would not be
  // found.
  for (const QRegularExpressionMatch &m : link.globalMatch(read(contents)))
    reachable += read(QFileInfo(contents).dir().filePath(m.captured(1)));
  QVERIFY(reachable.contains(QStringLiteral("Ostrix|2.00")));
  // The names and captions come from the tables of the CSV export, so a column added there fails
  // here until the help describes it. Both tables are read with one index and have to be equally
  // long.
  for (size_t i = 0; i < FieldColumnNames.size(); ++i) {
    QVERIFY2(reachable.contains(FieldColumnNames[i]), qPrintable(FieldColumnNames[i]));
    QVERIFY2(reachable.contains(FieldColumnCaptions[i]), qPrintable(FieldColumnCaptions[i]));
  }
}

void tst_DMShared::editActionsActOnTheFocusedTextBox() {
  TDMShared dm;
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  auto *edit = new QLineEdit(&window);
  auto *memo = new QPlainTextEdit(&window);
  auto *button = new QPushButton(QStringLiteral("OK"), &window);
  layout->addWidget(edit);
  layout->addWidget(memo);
  layout->addWidget(button);
  window.show();
  QApplication::setActiveWindow(&window);
  // Keyboard focus counts only within the active window, so nothing about the edit target can be
  // checked before this.
  QVERIFY(QTest::qWaitForWindowActive(&window));

  edit->setFocus();
  QTRY_COMPARE(dm.EditTarget(), edit);
  // The box is still empty, so there is nothing to copy or select. Typing "abc" below is what
  // enables select all and undo.
  QVERIFY(!dm.miEditCopy->isEnabled());
  QVERIFY(!dm.miEditSelectAll->isEnabled());
  QTest::keyClicks(edit, QStringLiteral("abc"));
  QVERIFY(dm.miEditSelectAll->isEnabled());
  QVERIFY(dm.miEditUndo->isEnabled());

  dm.miEditSelectAll->trigger();
  QCOMPARE(edit->selectedText(), QStringLiteral("abc"));
  QVERIFY(dm.miEditCut->isEnabled());
  // The cut text serves the next steps: the clipboard now holds "abc", which enables paste and is
  // what the second text box receives.
  dm.miEditCut->trigger();
  QCOMPARE(edit->text(), QString());
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
  QVERIFY(dm.miEditPaste->isEnabled());

  memo->setFocus();
  QTRY_COMPARE(dm.EditTarget(), memo);
  dm.miEditPaste->trigger();
  QCOMPARE(memo->toPlainText(), QStringLiteral("abc"));
  // Undo must reach the box that has the focus now. The first box has an undo history too, and its
  // text must not come back instead.
  dm.miEditUndo->trigger();
  QCOMPARE(memo->toPlainText(), QString());

  // A read-only box allows copying only. Paste has to be disabled although the clipboard still
  // holds "abc" from the cut above.
  edit->setReadOnly(true);
  edit->setText(QStringLiteral("xyz"));
  edit->setFocus();
  QTRY_COMPARE(dm.EditTarget(), edit);
  dm.miEditSelectAll->trigger();
  QVERIFY(dm.miEditCopy->isEnabled());
  QVERIFY(!dm.miEditCut->isEnabled());
  QVERIFY(!dm.miEditPaste->isEnabled());

  // A button is no text box, so there is no target and all five actions are disabled, whatever the
  // boxes or the clipboard contain.
  button->setFocus();
  QTRY_VERIFY(!dm.EditTarget());
  for (QAction *action :
       {dm.miEditUndo, dm.miEditCut, dm.miEditCopy, dm.miEditPaste, dm.miEditSelectAll})
    QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
}

void tst_DMShared::lockTimersIsForwarded() {
  TDMShared dm;
  dm.LockTimers(true); // no main window yet: nothing happens
  QList<bool> calls;
  dm.OnLockTimers = [&](bool lockIt) { calls.append(lockIt); };
  dm.LockTimers(true);
  dm.LockTimers(false);
  // Exactly two calls: the one made before the handler was set is dropped, not kept and delivered
  // later.
  QCOMPARE(calls, QList<bool>({true, false}));
}

void tst_DMShared::logAddIsForwarded() {
  QStringList entries;
  SetLogSink([&](const QString &m, const QString &l, const QString &t) {
    entries.append(m + "|" + l + "|" + t);
  });
  TDMShared::LogAdd("QvField", "Load", "Plain");
  // LogAdd with a value returns that value, so a call can be wrapped around an expression without
  // changing it. The log receives the name and value as one text: "Count" with 5 becomes "Count:
  // 5", and a true flag is written as "True".
  QCOMPARE(TDMShared::LogAdd("QvField", "Load", "Count", 5), 5);
  QCOMPARE(TDMShared::LogAdd("QvField", "Load", "Flag", true), true);
  QCOMPARE(TDMShared::LogAdd("QvField", "Load", "Name", "x"), QStringLiteral("x"));
  // The sink refers to the local list, so it is removed before the function ends and the list goes
  // away.
  SetLogSink({});
  QCOMPARE(entries, QStringList({"QvField|Load|Plain", "QvField|Load|Count: 5",
                                 "QvField|Load|Flag: True", "QvField|Load|Name: x"}));
}

QTEST_MAIN(tst_DMShared)
#include "tst_DMShared.moc"
