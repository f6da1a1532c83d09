#include "u_frmFileError.h"

#include "Errors.h"
#include "FileDialogs.h"
#include "u_LinkLabel.h"
#include "ui_frmFileError.h"

#include <QApplication>
#include <QFileInfo>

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
  connect(FUi->txtFileBrowse, &QToolButton::clicked, this, &TfrmFileError::txtFileBrowseClick);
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
  FUi->txtFile->setText(Value);
  FBrowseFileName = Value;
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
  FUi->lblTitle->SetCaption(ExplanationFor(FException, FOperation));
  FUi->txtFileBrowse->setVisible(!retry);
  FUi->txtFile->setReadOnly(retry);
  // A file box that cannot be changed takes the dialog's own face, like the text above it.
  QPalette palette = QApplication::palette(FUi->txtFile);
  if (retry)
    palette.setBrush(QPalette::Base, palette.brush(QPalette::Window));
  FUi->txtFile->setPalette(palette);
  setWindowTitle(retry ? sCaptionSave : sCaptionOpen);
  FUi->cmdOpen->setText(retry ? sButtonRetry : sButtonOpen);
}

void TfrmFileError::txtFileBrowseClick() {
  Platform::TFileDialogRequest request;
  request.Kind = Platform::TFileDialogKind::Open;
  request.Filter = FFilter;
  request.DefaultExt = FDefaultExt;
  const QString current = FileName().isEmpty() ? FBrowseFileName : FileName();
  request.FileName = current;
  request.InitialDir = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
  request.Options.FileMustExist = true;
  request.Options.PathMustExist = true;
  if (const auto chosen = Platform::ExecuteFileDialog(request))
    FUi->txtFile->setText(chosen->FileName);
}

void TfrmFileError::Button1Click() {
  if (InstalledHelpHook())
    InstalledHelpHook()();
}
