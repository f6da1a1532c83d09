/*
 * Tests the dialog that reports a project file which could not be created, read, written or
 * parsed. The operation and the error's class together decide the explanation, the window title
 * and the main button's caption, while the operation alone decides whether the file name can be
 * edited. Each test builds its own dialog, but the file dialog handler and the help hook are
 * shared by the whole process and are reset after every test. The remaining tests cover browsing,
 * wrapping of the details, dialog results and help.
 */
#include "u_frmFileError.h"

#include "Errors.h"
#include "FileDialogs.h"
#include "FilenameEdit.h"
#include "u_LinkLabel.h"
#include "ui_frmFileError.h"

#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

const QString Create =
    u"Soubor projektu nebo některé z obsažených databází se nepodařilo vytvořit. Vyberte jiný soubor nebo vytváření stornujte."_qs;
const QString Read =
    u"Soubor projektu nebo některé z obsažených databází se nepodařilo otevřít pro čtení. Vyberte jiný soubor projektu nebo otevírání stornujte."_qs;
const QString Write =
    u"Soubor projektu nebo některé z obsažených databází se nepodařilo otevřít pro zápis. Napravte situaci a zkuste soubory uložit znova."_qs;
const QString Damaged =
    u"Soubor projektu nebo některé z obsažených databází je poškozen. Vyberte jiný soubor nebo otevírání stornujte. Popis formátů souborů naleznete v nápovědě k programu."_qs;

// Turns the class name held in a table row into a real error object. An unknown name gives null
// just as the empty one does, so a row with a new class needs a branch here, or it would test the
// case without an error.
std::shared_ptr<Exception> MakeError(const QString &className) {
  const QString message = u"Soubor nelze použít"_qs;
  if (className == u"EFCreateError")
    return std::make_shared<EFCreateError>(message);
  if (className == u"EFOpenError")
    return std::make_shared<EFOpenError>(message);
  if (className == u"EParserError")
    return std::make_shared<EParserError>(message);
  if (className == u"EJclSimpleXMLError")
    return std::make_shared<EJclSimpleXMLError>(message);
  if (className == u"EInOutError")
    return std::make_shared<EInOutError>(message);
  if (className == u"EStreamError")
    return std::make_shared<EStreamError>(message);
  return nullptr;
}

} // namespace

class tst_frmFileError : public QObject {
  Q_OBJECT
private slots:
  // Qt Test runs this after each test function and each data row, even when a check failed and
  // returned early. The lambdas installed below capture locals by reference, so they must not stay
  // installed once their test has ended.
  void cleanup() {
    Platform::SetFileDialogHandler(nullptr);
    TfrmFileError::SetHelpContentsHook(nullptr);
  }

  void textsByErrorAndOperation_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("explanation");
    QTest::addColumn<bool>("retry");
    QTest::newRow("create error while opening")
        << u"EFCreateError"_qs << int(feoOpen) << Create << false;
    QTest::newRow("create error while saving")
        << u"EFCreateError"_qs << int(feoSave) << Create << false;
    QTest::newRow("create error, create")
        << u"EFCreateError"_qs << int(feoCreate) << Create << false;
    QTest::newRow("open error while opening") << u"EFOpenError"_qs << int(feoOpen) << Read << false;
    QTest::newRow("open error, create") << u"EFOpenError"_qs << int(feoCreate) << Read << false;
    // The one pair that offers a retry: the file could not be opened for writing, so the same save
    // may work later. The same error while opening or creating gives the Read text and no retry.
    QTest::newRow("open error while saving") << u"EFOpenError"_qs << int(feoSave) << Write << true;
    QTest::newRow("wrong format while opening")
        << u"EParserError"_qs << int(feoOpen) << Damaged << false;
    QTest::newRow("wrong format while saving")
        << u"EParserError"_qs << int(feoSave) << Damaged << false;
    QTest::newRow("malformed XML") << u"EJclSimpleXMLError"_qs << int(feoOpen) << Damaged << false;
    // A class without a text of its own falls back to Read and the opening captions, even during a
    // save.
    QTest::newRow("other class while saving") << u"EInOutError"_qs << int(feoSave) << Read << false;
    QTest::newRow("base of the file errors") << u"EStreamError"_qs << int(feoSave) << Read << false;
    QTest::newRow("no error") << QString() << int(feoSave) << Read << false;
  }
  void textsByErrorAndOperation() {
    QFETCH(QString, error);
    QFETCH(int, operation);
    QFETCH(QString, explanation);
    QFETCH(bool, retry);
    // Declared before the dialog so that it is destroyed after it: SetError takes a bare pointer,
    // and the dialog hands that same pointer back through Error().
    const auto e = MakeError(error);
    TfrmFileError dialog;
    dialog.SetOperation(TFileErrorOperation(operation));
    dialog.SetError(e.get());
    Ui::frmFileError &ui = *dialog.ui();
    QCOMPARE(ui.lblTitle->Caption(), explanation);
    // The title follows the retry case, not the operation: a parser error during a save still
    // expects the opening title.
    QCOMPARE(dialog.windowTitle(),
             retry ? u"Nelze uložit projekt"_qs : u"Nelze otevřít projekt"_qs);
    QCOMPARE(ui.cmdOpen->text(), retry ? u"Zkusit znovu"_qs : u"Otevřít"_qs);
    // A save reads no name back: its box only shows the file.
    QCOMPARE(ui.txtFile->isReadOnly(), operation == feoSave);
    // The dialog is not shown in this test, yet true is expected for opening and creating, so this
    // checks the button's own setting and not what is on screen.
    QCOMPARE(ui.txtFile->Button()->isVisible(), operation != feoSave);
    QCOMPARE(ui.txtDetails->toPlainText(), e ? error + u": Soubor nelze použít"_qs : QString());
  }

  // Reuses one dialog to prove that each setter works the texts out again from the latest
  // operation and error, in whichever order they arrive, with nothing left over from the pair
  // before.
  void finalStateFollowsLastValues() {
    const EFOpenError openError(u"a"_qs);
    const EParserError parserError(u"b"_qs);
    TfrmFileError dialog;
    Ui::frmFileError &ui = *dialog.ui();
    dialog.SetOperation(feoSave);
    QCOMPARE(ui.lblTitle->Caption(), Read);
    dialog.SetError(&openError);
    QCOMPARE(ui.cmdOpen->text(), u"Zkusit znovu"_qs);
    dialog.SetError(&parserError);
    QCOMPARE(ui.lblTitle->Caption(), Damaged);
    QCOMPARE(ui.txtDetails->toPlainText(), u"EParserError: b"_qs);
    // The operation is still a save, so the box stays locked although the captions went back to
    // opening.
    QVERIFY(ui.txtFile->isReadOnly());
    QVERIFY(!ui.txtFile->Button()->isVisible());
    QCOMPARE(dialog.windowTitle(), u"Nelze otevřít projekt"_qs);
    QCOMPARE(ui.cmdOpen->text(), u"Otevřít"_qs);
    dialog.SetError(&openError);
    dialog.SetOperation(feoOpen);
    QCOMPARE(ui.lblTitle->Caption(), Read);
    QVERIFY(!ui.txtFile->isReadOnly());
    QVERIFY(ui.txtFile->Button()->isVisible());
    // Three errors have been set by now; a single block shows that each replaced the details
    // instead of adding to them.
    QCOMPARE(ui.txtDetails->document()->blockCount(), 1);
    QCOMPARE(dialog.Error(), &openError);
  }

  // The details wrap within the box, so which file failed and why shows without scrolling
  // sideways: a usual message whole, a long one from its start, where the class name is.
  void detailsWrap_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("whole");
    QTest::newRow("usual path")
        << u"StartUp Project Load: Cannot open file \"/home/jana/Dokumenty/Připomínky/"
           u"domácnost.klp\". Permission denied"_qs
        << true;
    // The run of 2000 letters has no space to break at, so it fits the width only if wrapping may
    // also split a word.
    QTest::newRow("long") << u"StartUp Project Load: "_qs + QString(2000, QLatin1Char('x'))
                          << false;
  }
  void detailsWrap() {
    QFETCH(QString, message);
    QFETCH(bool, whole);
    const EFOpenError error(message);
    TfrmFileError dialog;
    dialog.SetError(&error);
    dialog.show();
    // Scroll bar ranges depend on the laid-out size of the box, so they are read only once the
    // window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QPlainTextEdit *details = dialog.ui()->txtDetails;
    QCOMPARE(details->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(details->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // Works both ways: the usual message must fit without scrolling, and the long one must
    // overflow.
    QCOMPARE(details->verticalScrollBar()->maximum() == 0, whole);
    QCOMPARE(details->verticalScrollBar()->value(), 0);
    QCOMPARE(details->textCursor().position(), 0);
  }

  void browseChoosesAnExistingFile() {
    Platform::TFileDialogRequest seen;
    // Stands in for the system's file dialog: it keeps a copy of the request for the checks below
    // and answers at once with another file.
    Platform::SetFileDialogHandler([&seen](const Platform::TFileDialogRequest &request) {
      seen = request;
      return std::optional<Platform::TFileDialogResult>({u"/data/jiny.klp"_qs, false});
    });
    const EFOpenError error(u"x"_qs);
    TfrmFileError dialog;
    dialog.SetOperation(feoOpen);
    dialog.SetError(&error);
    dialog.SetFileName(u"/data/stary.klp"_qs);
    dialog.SetFilter(u"Quorvan Kolibrant - Projekt (*.klp)|*.klp"_qs);
    dialog.SetDefaultExt(u"klp"_qs);
    dialog.show();
    QTest::mouseClick(dialog.ui()->txtFile->ButtonWidget(), Qt::LeftButton);
    QCOMPARE(dialog.FileName(), u"/data/jiny.klp"_qs);
    // The current name is split for the request: /data/stary.klp gives the folder /data and the
    // file stary.klp.
    QCOMPARE(seen.InitialDir, u"/data"_qs);
    QCOMPARE(seen.FileName, u"stary.klp"_qs);
    QCOMPARE(seen.Filter, u"Quorvan Kolibrant - Projekt (*.klp)|*.klp"_qs);
    QCOMPARE(seen.DefaultExt, u"klp"_qs);
    QVERIFY(seen.Options.FileMustExist);
    QVERIFY(seen.Options.PathMustExist);
    QVERIFY(seen.Kind == Platform::TFileDialogKind::Open);
  }

  void cancelledBrowseKeepsTypedName() {
    Platform::SetFileDialogHandler(
        [](const Platform::TFileDialogRequest &) { return std::nullopt; });
    TfrmFileError dialog;
    dialog.SetFileName(u"/data/stary.klp"_qs);
    // Typed over the name set before, so the result shows that FileName() reads the box and that
    // cancelling does not bring stary.klp back.
    dialog.ui()->txtFile->setText(u"/data/napsany.klp"_qs);
    dialog.show();
    QTest::mouseClick(dialog.ui()->txtFile->ButtonWidget(), Qt::LeftButton);
    QCOMPARE(dialog.FileName(), u"/data/napsany.klp"_qs);
  }

  void buttonsGiveTheResult_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("open") << u"cmdOpen"_qs << int(QDialog::Accepted);
    QTest::newRow("cancel") << u"cmdCancel"_qs << int(QDialog::Rejected);
  }
  void buttonsGiveTheResult() {
    QFETCH(QString, button);
    QFETCH(int, result);
    TfrmFileError dialog;
    // A new QDialog already has result 0, which equals Rejected, so without -1 the cancel row
    // would pass even if the click did nothing.
    dialog.setResult(-1);
    auto *target = dialog.findChild<QPushButton *>(button);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton);
    QCOMPARE(dialog.result(), result);
  }

  void helpButtonOpensContentsAndKeepsDialog() {
    int calls = 0;
    TfrmFileError::SetHelpContentsHook([&calls] { ++calls; });
    TfrmFileError dialog;
    dialog.setResult(-1);
    QTest::mouseClick(dialog.ui()->Button1, Qt::LeftButton);
    QCOMPARE(calls, 1);
    // Still -1, so asking for help neither accepted nor rejected the dialog.
    QCOMPARE(dialog.result(), -1);
    // With no hook installed the click must be harmless, and the count stays at 1.
    TfrmFileError::SetHelpContentsHook(nullptr);
    QTest::mouseClick(dialog.ui()->Button1, Qt::LeftButton);
    QCOMPARE(calls, 1);
  }

  void captionsAndKeys() {
    TfrmFileError dialog;
    Ui::frmFileError &ui = *dialog.ui();
    QCOMPARE(ui.Label1->text(), u"&Název souboru projektu:"_qs);
    QCOMPARE(ui.Label1->buddy(), ui.txtFile);
    QCOMPARE(ui.Label2->text(), u"Informace o chybě:"_qs);
    QCOMPARE(ui.cmdCancel->text(), u"&Storno"_qs);
    QCOMPARE(ui.Button1->text(), u"Nápo&věda"_qs);
    // The default button is the one Enter presses.
    QVERIFY(ui.cmdOpen->isDefault());
    QVERIFY(ui.txtDetails->isReadOnly());
  }
};

QTEST_MAIN(tst_frmFileError)
#include "tst_frmFileError.moc"
