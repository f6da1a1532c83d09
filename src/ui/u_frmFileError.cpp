#include "u_frmFileError.h"

#include "Errors.h"
#include "FilenameEdit.h"
#include "u_LinkLabel.h"
#include "ui_frmFileError.h"

#include <QApplication>

namespace {

// The dialog's texts, kept together like a string table.
const QString sCannotCreate = QStringLiteral(
    "Soubor projektu nebo některé z obsažených databází se nepodařilo vytvořit. Vyberte jiný "
    "soubor nebo vytváření stornujte.");
const QString sCannotRead = QStringLiteral(
    "Soubor projektu nebo některé z obsažených databází se nepodařilo otevřít pro čtení. Vyberte "
    "jiný soubor projektu nebo otevírání stornujte.");
const QString sCannotWrite = QStringLiteral(
    "Soubor projektu nebo některé z obsažených databází se nepodařilo otevřít pro zápis. Napravte "
    "situaci a zkuste soubory uložit znova.");
const QString sDamaged = QStringLiteral(
    "Soubor projektu nebo některé z obsažených databází je poškozen. Vyberte jiný soubor nebo "
    "otevírání stornujte. Popis formátů souborů naleznete v nápovědě k programu.");
const QString sCaptionOpen = QStringLiteral("Nelze otevřít projekt");
const QString sCaptionSave = QStringLiteral("Nelze uložit projekt");
const QString sButtonOpen = QStringLiteral("Otevřít");
const QString sButtonRetry = QStringLiteral("Zkusit znovu");

template <typename T> bool IsA(const Exception *E) {
  return dynamic_cast<const T *>(E) != nullptr;
}

// Only a file that could not be opened for writing during a save is a case for retrying the
// same file; every other failure asks for another one.
bool IsRetryCase(const Exception *E, TFileErrorOperation Operation) {
  return IsA<EFOpenError>(E) && Operation == feoSave;
}

// A save retries its own file whatever the dialog says: the name is shown, but not offered for
// changing, since a name typed there would be silently ignored.
bool NameReadBack(TFileErrorOperation Operation) {
  return Operation != feoSave;
}

TfrmFileError::HelpContentsHook &InstalledHelpHook() {
  static TfrmFileError::HelpContentsHook hook;
  return hook;
}

} // namespace

TfrmFileError::TfrmFileError(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FUi(std::make_unique<Ui::frmFileError>()) {
  FUi->setupUi(this);
  FUi->txtDetails->setBackgroundRole(QPalette::Button);
  FUi->txtDetails->viewport()->setBackgroundRole(QPalette::Button);
  connect(FUi->cmdOpen, &QPushButton::clicked, this, &QDialog::accept);
  connect(FUi->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FUi->Button1, &QPushButton::clicked, this, &TfrmFileError::Button1Click);
  Platform::TFileDialogOptions options;
  options.FileMustExist = true;
  options.PathMustExist = true;
  FUi->txtFile->SetDialogKind(Platform::TFileDialogKind::Open);
  FUi->txtFile->SetDialogOptions(options);
  UpdateControls();
}

TfrmFileError::~TfrmFileError() = default;

void TfrmFileError::SetOperation(TFileErrorOperation Value) {
  FOperation = Value;
  UpdateControls();
}

void TfrmFileError::SetError(const Exception *Value) {
  // A text longer than the box opens at its start, where the error's class and the beginning of
  // its message are.
  FUi->txtDetails->setPlainText(Value ? Value->ClassName() + QStringLiteral(": ") + Value->Message()
                                      : QString());
  FUi->txtDetails->moveCursor(QTextCursor::Start);
  FException = Value;
  UpdateControls();
}

QString TfrmFileError::FileName() const {
  return FUi->txtFile->text();
}

void TfrmFileError::SetFileName(const QString &Value) {
  FUi->txtFile->SetFileName(Value);
}

QString TfrmFileError::Filter() const {
  return FUi->txtFile->Filter();
}

void TfrmFileError::SetFilter(const QString &Value) {
  FUi->txtFile->SetFilter(Value);
}

QString TfrmFileError::DefaultExt() const {
  return FUi->txtFile->DefaultExt();
}

void TfrmFileError::SetDefaultExt(const QString &Value) {
  FUi->txtFile->SetDefaultExt(Value);
}

TfrmFileError::HelpContentsHook TfrmFileError::SetHelpContentsHook(HelpContentsHook Hook) {
  return std::exchange(InstalledHelpHook(), std::move(Hook));
}

QString TfrmFileError::ExplanationFor(const Exception *E, TFileErrorOperation Operation) {
  if (IsA<EFCreateError>(E))
    return sCannotCreate;
  if (IsA<EFOpenError>(E))
    return Operation == feoSave ? sCannotWrite : sCannotRead;
  if (IsA<EParserError>(E) || IsA<EJclSimpleXMLError>(E))
    return sDamaged;
  return sCannotRead;
}

void TfrmFileError::UpdateControls() {
  const bool retry = IsRetryCase(FException, FOperation);
  const bool editable = NameReadBack(FOperation);
  FUi->lblTitle->SetCaption(ExplanationFor(FException, FOperation));
  FUi->txtFile->Button()->setVisible(editable);
  FUi->txtFile->setReadOnly(!editable);
  // A file box that cannot be changed takes the dialog's own face, like the text above it.
  QPalette palette = QApplication::palette(FUi->txtFile);
  if (!editable)
    palette.setBrush(QPalette::Base, palette.brush(QPalette::Window));
  FUi->txtFile->setPalette(palette);
  setWindowTitle(retry ? sCaptionSave : sCaptionOpen);
  FUi->cmdOpen->setText(retry ? sButtonRetry : sButtonOpen);
}

void TfrmFileError::Button1Click() {
  if (InstalledHelpHook())
    InstalledHelpHook()();
}
