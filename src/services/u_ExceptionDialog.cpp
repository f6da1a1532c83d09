#include "u_ExceptionDialog.h"

#include "Errors.h"
#include "FileAccess.h"
#include "MessageBox.h"
#include "UrlOpener.h"
#include "ostrix_config.h"
#include "u_LinkLabel.h"
#include "u_Log.h"
#include "u_QvFileLib.h"
#include "u_WebRoutines.h"

#include "ui_ExceptionDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStringEncoder>
#include <QStyle>
#include <QSysInfo>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <boost/core/demangle.hpp>
#include <boost/stacktrace.hpp>
#include <cstdio>
#include <cstdlib>
#include <link.h>
#include <sys/utsname.h>
#include <typeinfo>

TExceptionDialogHook ExceptionDialogShowHook;
TExceptionDialogHook ExceptionDialogHideHook;
TExceptionDialog *ExceptionDialog = nullptr;

namespace {

bool Showing = false;
bool Installed = false;

const QString CRLF = QStringLiteral("\r\n");

// The help text in the link label's markup: "<link=Param>" starts a link that reports Param.
const char *const HelpText[] = {
    "<b>Please send the report about the error - including your description what caused it - "
    "to the author.</b>",
    "<p>",
    "Please send the report in <link=Details>Details</link> - with description of steps you made "
    "that have caused the error, in what particular situation (conditions) the described error "
    "occured and so on - to the author (<link=SendEmail>{EMAIL}</link>). Thank you for your "
    "helpfulness.",
    "<br>",
    "Note: If you send your datas or data files, they will be used for testing and debugging "
    "purpose only. They will NOT be provided to any third party or abused any how,<br>",
    "<br>",
    "<b>Issues, which are not known to the author, cannot be solved.</b>",
};

const char *const DetailsTitle =
    "Error details (click into the box and use CTRL+C to <link=CopyToClipboard>copy the text to "
    "the clipboard</link>):";

const char *const DescriptionRequest =
    "[PLEASE ADD YOUR DESCRIPTION WHAT CAUSED THE ERROR HERE]\r\n"
    "[Please include the description of steps you made that have caused the error, in what "
    "particular situation (conditions) the described error occured, program status, attach error "
    "creating data and as many information as you find useful. Thank you for your helpfulness.]";

QString Hex(quint64 AValue, int AWidth) {
  return QString::number(AValue, 16).toUpper().rightJustified(AWidth, QLatin1Char('0'));
}

// The message as shown and reported: ending in one '.', its line breaks CR LF.
QString NormalizedMessage(const QString &AMessage) {
  static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
  QString text = AMessage;
  text.replace(breaks, CRLF);
  if (!text.endsWith(QLatin1Char('.')))
    text += QLatin1Char('.');
  return text;
}

QStringList SplitLines(const QString &AText) {
  static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
  QStringList lines = AText.split(breaks);
  // A text ending in a line break has no empty line after it.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

QString TrimRight(const QString &AText) {
  qsizetype end = AText.size();
  while (end > 0 && AText.at(end - 1).unicode() <= 0x20)
    --end;
  return AText.left(end);
}

QString ProgramFileName() {
  QString dir, name;
  SplitPath(AppExeName(), dir, name);
  return name;
}

QString ProgramVersionText() {
  const QString version = GetFileVersionString(AppExeName());
  return version.isEmpty() ? QString() : version + QStringLiteral(" - ") + version;
}

template <typename TFrames> QStringList StackListLines(const TFrames &AStack) {
  QStringList lines;
  for (const boost::stacktrace::frame &frame : AStack) {
    QString line = QStringLiteral("[%1] %2").arg(
        Hex(reinterpret_cast<quintptr>(frame.address()), 16), QString::fromStdString(frame.name()));
    const std::string file = frame.source_file();
    if (!file.empty())
      line += QStringLiteral(" (%1:%2)").arg(QString::fromStdString(file)).arg(frame.source_line());
    // A frame without a name would leave a trailing blank.
    lines << line.trimmed();
  }
  return lines;
}

// The first block of /proc/cpuinfo as name/value pairs.
QMap<QString, QString> CpuInfo() {
  QMap<QString, QString> info;
  QFile file(QStringLiteral("/proc/cpuinfo"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return info;
  for (const QByteArray &raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (line.trimmed().isEmpty())
      break;
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon > 0)
      info.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
  }
  return info;
}

struct TModule {
  quintptr LoadAddress = 0;
  quintptr HeaderBase = 0;
  QString FileName;
};

int AddModule(dl_phdr_info *AInfo, size_t, void *AData) {
  quintptr base = 0;
  bool found = false;
  for (int i = 0; i < AInfo->dlpi_phnum; ++i)
    if (AInfo->dlpi_phdr[i].p_type == PT_LOAD && (!found || AInfo->dlpi_phdr[i].p_vaddr < base)) {
      base = AInfo->dlpi_phdr[i].p_vaddr;
      found = true;
    }
  TModule module;
  module.HeaderBase = base;
  module.LoadAddress = AInfo->dlpi_addr + base;
  const char *name = AInfo->dlpi_name;
  // The running program itself is listed without a name.
  module.FileName = name && *name ? QString::fromLocal8Bit(name) : AppExeName();
  static_cast<std::vector<TModule> *>(AData)->push_back(module);
  return 0;
}

// Ends the process on the spot. A report can come from inside a nested event loop (a question or
// the update check during start-up), and leaving the loops would only let the code around them
// carry on. Every change of the data was saved when it was made; what remains is the C library's
// buffers. std::exit would run the static destructors while the application object still lives
// on main's stack, with threads of the thread pool possibly still at work.
[[noreturn]] void TerminateProgram() {
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

} // namespace

TExceptionInfo ExceptionInfoOf(const std::exception &E) {
  TExceptionInfo info;
  if (const auto *e = dynamic_cast<const Exception *>(&E)) {
    info.Message = e->Message();
    info.ClassName = e->ClassName();
  } else {
    info.Message = QString::fromLocal8Bit(E.what());
    info.ClassName = QString::fromStdString(boost::core::demangle(typeid(E).name()));
  }
  // The program's own errors bring the stack of their raise.
  if (const auto *e = dynamic_cast<const Exception *>(&E); e && !e->RaiseStack().empty()) {
    std::vector<boost::stacktrace::frame> frames;
    frames.reserve(e->RaiseStack().size());
    for (void *address : e->RaiseStack())
      frames.emplace_back(address);
    // The error's making is not where it was raised: where the constructors are not inlined (a
    // checking build), each class's constructor, named after Exception's, stands first.
    const auto raise = std::find_if(frames.begin(), frames.end() - 1, [](const auto &frame) {
      return frame.name().find("::Exception(") == std::string::npos;
    });
    frames.erase(frames.begin(), raise);
    info.StackList = StackListLines(frames);
    info.StackTime = DateTime::FromQDateTime(e->RaiseTime());
    info.Address = reinterpret_cast<quintptr>(frames.front().address());
    return info;
  }
  // Any other error leaves no trace of its raise: the list starts at the handler that caught
  // it, skipping this routine's own frame.
  const boost::stacktrace::stacktrace stack(1, 256);
  info.StackList = StackListLines(stack);
  info.StackTime = DateTime::Now();
  if (!stack.empty())
    info.Address = reinterpret_cast<quintptr>(stack[0].address());
  return info;
}

// ---------------------------------------------------------------------------------------------
// TSimpleExceptionLog

TSimpleExceptionLog::TSimpleExceptionLog(const QString &ALogFileName)
    : FLogFileName(ALogFileName.isEmpty() ? DefaultLogFileName() : ALogFileName) {}

TSimpleExceptionLog::~TSimpleExceptionLog() {
  CloseLog();
}

// The user's documents folder. A new account may have none yet: it is made, as the desktop
// itself would; where it cannot be, the home folder stands in, as the desktop's own fallback
// for a missing documents folder.
static QString LogFolder() {
  QString folder;
  try {
    folder = GetShellFolder(QStringLiteral("Personal"));
  } catch (const Exception &) {
    return QDir::homePath();
  }
  return QDir().mkpath(folder) ? folder : QDir::homePath();
}

QString TSimpleExceptionLog::DefaultLogFileName() {
  const QString folder = LogFolder();
  QString name = ProgramFileName();
  // A Linux program file usually has no extension; only a dotted name loses one.
  if (name.contains(QLatin1Char('.'))) {
    QString ext;
    SplitExt(ProgramFileName(), name, ext);
  }
  return folder + QLatin1Char('/') + name + QStringLiteral(".Error.log");
}

void TSimpleExceptionLog::OpenLog() {
  if (LogOpen()) {
    FLogWasEmpty = false;
    return;
  }
  if (FLogFileName.isEmpty())
    return;
  // A log that cannot be written, or whose name leads to a file the program holds, costs the
  // report only its entry there.
  try {
    Platform::OpenForAppending(FLogFile, FLogFileName);
  } catch (const Exception &e) {
    LogAdd(QStringLiteral("ExceptionLog"), QStringLiteral("OpenLog"),
           QStringLiteral("Error report not added to the error log: %1").arg(e.Message()));
    return;
  }
  FLogWasEmpty = FLogFile.size() == 0;
}

void TSimpleExceptionLog::CloseLog() {
  if (LogOpen())
    FLogFile.close();
  FLogWasEmpty = false;
}

void TSimpleExceptionLog::WriteLine(const QString &ALine) {
  QStringEncoder encoder(QStringConverter::Utf16LE);
  FLogFile.write(encoder(ALine + CRLF));
}

void TSimpleExceptionLog::Write(const QString &AText, int AIndent) {
  if (!LogOpen())
    return;
  const QString indent(qMax(AIndent, 0), QLatin1Char(' '));
  for (const QString &line : SplitLines(AText))
    WriteLine(indent + TrimRight(line));
}

void TSimpleExceptionLog::Write(const QStringList &AStrings, int AIndent) {
  for (const QString &text : AStrings)
    Write(text, AIndent);
}

void TSimpleExceptionLog::WriteStamp(int ASeparatorLen) {
  if (ASeparatorLen == 0)
    ASeparatorLen = 100;
  else if (ASeparatorLen < 21)
    ASeparatorLen = 20;
  OpenLog();
  if (!LogOpen())
    return;
  if (!FLogWasEmpty)
    WriteLine(QString());
  const QString separator(ASeparatorLen, QLatin1Char('='));
  WriteLine(separator);
  WriteLine(QStringLiteral("= ") +
            DateTime::DateTimeToStr(DateTime::Now()).leftJustified(ASeparatorLen - 4) +
            QStringLiteral(" [ASC Time Order :o)] ="));
  WriteLine(separator);
}

// ---------------------------------------------------------------------------------------------
// TExceptionDialog

TExceptionDialog::TExceptionDialog(QWidget *AParent)
    : QDialog(AParent), ui(std::make_unique<Ui::ExceptionDialog>()) {
  ui->setupUi(this);
  FormCreate();
  ConnectHandlers();
}

TExceptionDialog::~TExceptionDialog() {
  // A window freed while still on screen has not run its hide handling yet.
  DoHideHook();
}

void TExceptionDialog::FormCreate() {
  FSimpleLog = std::make_unique<TSimpleExceptionLog>();
  setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint) & ~Qt::WindowContextHelpButtonHint);
  ui->imgErrorIcon->setPixmap(
      style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(QSize(32, 32)));
  setWindowTitle(QStringLiteral("%1 - Application Error").arg(Platform::ApplicationTitle()));
  QStringList help;
  for (const char *line : HelpText)
    help << QString::fromUtf8(line);
  ui->lblHelp->SetCaption(
      help.join(CRLF).replace(QStringLiteral("{EMAIL}"), QStringLiteral(OSTRIX_SUPPORT_EMAIL)));
  ui->lblDetailsTitle->SetCaption(QString::fromUtf8(DetailsTitle));
  // The heights follow from the texts, so they are worked out once the texts are in place.
  FFullHeight = height();
  SetDetailsVisible(false);
  // Under the message and the help text, the stored height would leave the report a handful of
  // lines; expanded, it gets a box worth reading.
  FFullHeight = qMax(FFullHeight, FNonDetailsHeight + ReportRoom());
  for (QWidget *child : findChildren<QWidget *>())
    child->installEventFilter(this);
}

void TExceptionDialog::ConnectHandlers() {
  connect(ui->OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->cmdTerminate, &QPushButton::clicked, this, &TExceptionDialog::cmdTerminateClick);
  connect(ui->DetailsBtn, &QPushButton::clicked, this, &TExceptionDialog::DetailsBtnClick);
  connect(ui->cmdCopyToClipboard, &QPushButton::clicked, this,
          &TExceptionDialog::cmdCopyToClipboardClick);
  connect(ui->cmdSendEmail, &QPushButton::clicked, this, &TExceptionDialog::cmdSendEmailClick);
  const auto linkClick = [this](int LinkNumber, const QString &LinkText, const QString &LinkParam) {
    lblHelpLinkClick(LinkNumber, LinkText, LinkParam);
  };
  ui->lblHelp->OnLinkClick = linkClick;
  ui->lblDetailsTitle->OnLinkClick = linkClick;
}

void TExceptionDialog::ExceptionHandler(const TExceptionInfo &E) {
  if (Showing) {
    Platform::ShowError(NormalizedMessage(E.Message));
    return;
  }
  Showing = true;
  struct TReset {
    ~TReset() { Showing = false; }
  } reset;
  if (Installed) {
    ShowException(E);
    return;
  }
  if (ExceptionDialogShowHook)
    ExceptionDialogShowHook();
  Platform::ShowError(NormalizedMessage(E.Message));
  if (ExceptionDialogHideHook)
    ExceptionDialogHideHook();
}

void TExceptionDialog::ShowException(const TExceptionInfo &E) {
  const QPointer<QWidget> lastActive = QApplication::focusWidget();
  bool terminate = false;
  {
    TExceptionDialog dialog;
    ExceptionDialog = &dialog;
    struct TReset {
      ~TReset() { ExceptionDialog = nullptr; }
    } reset;
    dialog.FLastActiveControl = lastActive;
    dialog.FStackList = E.StackList;
    dialog.FStackTime = E.StackTime;
    dialog.SetMessage(E.Message);
    dialog.AddHeader(E);
    dialog.exec();
    terminate = dialog.FTerminate;
  }
  // The window has closed the usual way (hide hook, freeing) before the process ends.
  if (terminate)
    TerminateProgram();
}

void TExceptionDialog::SetMessage(const QString &AMessage) {
  FMessage = NormalizedMessage(AMessage);
  ui->TextLabel->setPlainText(SplitLines(FMessage).join(QLatin1Char('\n')));
}

void TExceptionDialog::AddLines(const QString &AText) {
  const QStringList lines = SplitLines(AText);
  FReportLines << (lines.isEmpty() ? QStringList{QString()} : lines);
}

void TExceptionDialog::AddBlockSeparator() {
  FReportLines << QString(ReportLineWidth(), ReportBlockSeparatorChar());
}

void TExceptionDialog::AddHeader(const TExceptionInfo &E) {
  AddLines(QStringLiteral("Application title: %1").arg(Platform::ApplicationTitle()));
  AddLines(QStringLiteral("Application executable: %1").arg(ProgramFileName()));
  const QString version = ProgramVersionText();
  if (!version.isEmpty())
    AddLines(QStringLiteral("Application version: %1").arg(version));
  AddLines(QStringLiteral("Error description: %1").arg(FMessage));
  AddLines(QStringLiteral("Exception class: %1").arg(E.ClassName));
  AddLines(QStringLiteral("Exception address: %1").arg(Hex(E.Address, 2 * sizeof(void *))));
  AddBlockSeparator();
  ui->DetailsMemo->setPlainText(FReportLines.join(QLatin1Char('\n')));
}

void TExceptionDialog::CreateReport(int ASections) {
  if (ASections & rsStackList)
    AddStackList();
  if (ASections & rsSystem)
    AddSystem();
  if (ASections & rsModules)
    AddModules();
  if (ASections & rsActiveControls)
    AddActiveControls();
  ui->DetailsMemo->setPlainText(FReportLines.join(QLatin1Char('\n')));
}

void TExceptionDialog::AddStackList() {
  if (FStackList.isEmpty())
    return;
  AddLines(QStringLiteral("Stack list, generated %1").arg(DateTime::DateTimeToStr(FStackTime)));
  FReportLines << FStackList;
  AddBlockSeparator();
}

void TExceptionDialog::AddSystem() {
  utsname uts{};
  uname(&uts);
  const QStringList release = QString::fromLocal8Bit(uts.release).split(QLatin1Char('.'));
  const auto part = [&release](int i) { return i < release.size() ? release[i].toInt() : 0; };
  AddLines(QStringLiteral("System   : %1 %2, Version: %3.%4, Build: %5, \"%6\"")
               .arg(QString::fromLocal8Bit(uts.sysname), QSysInfo::prettyProductName())
               .arg(part(0))
               .arg(part(1))
               .arg(QString::number(part(2), 16).toUpper(), QString::fromLocal8Bit(uts.version)));
  const QMap<QString, QString> cpu = CpuInfo();
  const QStringList flags = cpu.value(QStringLiteral("flags")).split(QLatin1Char(' '));
  AddLines(QStringLiteral("Processor: %1, %2, %3 MHz %4%5")
               .arg(cpu.value(QStringLiteral("vendor_id")), cpu.value(QStringLiteral("model name")))
               .arg(qRound(cpu.value(QStringLiteral("cpu MHz")).toDouble()))
               .arg(flags.contains(QStringLiteral("mmx")) ? QStringLiteral("MMX") : QString(),
                    cpu.value(QStringLiteral("fdiv_bug")) == QLatin1String("yes")
                        ? QStringLiteral(" [FDIV Bug]")
                        : QString()));
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    AddLines(QStringLiteral("Display  : %1x%2 pixels, %3 bpp")
                 .arg(screen->geometry().width())
                 .arg(screen->geometry().height())
                 .arg(screen->depth()));
  AddBlockSeparator();
}

void TExceptionDialog::AddModules() {
  std::vector<TModule> modules;
  dl_iterate_phdr(AddModule, &modules);
  if (modules.empty())
    return;
  std::sort(modules.begin(), modules.end(),
            [](const TModule &A, const TModule &B) { return A.LoadAddress < B.LoadAddress; });
  const QString appExe = AppExeName();
  AddLines(QStringLiteral("List of loaded modules:"));
  for (const TModule &module : modules) {
    AddLines(QStringLiteral("[%1] %2").arg(Hex(module.LoadAddress, 8), module.FileName));
    // Position-independent modules name no base of their own (0 in the header); only a base
    // the module asked for and did not get is worth showing.
    const QString prefix = module.HeaderBase != 0 && module.HeaderBase != module.LoadAddress
                               ? QStringLiteral("<%1> ").arg(Hex(module.HeaderBase, 8))
                               : QString(11, QLatin1Char(' '));
    const QString version = module.FileName == appExe ? ProgramVersionText() : QString();
    AddLines(prefix + (version.isEmpty() ? QStringLiteral("(no version info)") : version));
  }
  AddBlockSeparator();
}

void TExceptionDialog::AddActiveControls() {
  if (!FLastActiveControl)
    return;
  AddLines(QStringLiteral("Active Controls hierarchy:"));
  for (QWidget *control = FLastActiveControl; control; control = control->parentWidget()) {
    AddLines(
        QStringLiteral("%1 \"%2\"")
            .arg(QString::fromLatin1(control->metaObject()->className()), control->objectName()));
    if (control->isWindow())
      break;
  }
  AddBlockSeparator();
}

QString TExceptionDialog::ReportAsText() const {
  QString text = QString::fromUtf8(DescriptionRequest) + CRLF + CRLF + CRLF;
  for (const QString &line : FReportLines)
    text += line + CRLF;
  return text;
}

void TExceptionDialog::CopyReportToClipboard() {
  QGuiApplication::clipboard()->setText(ReportAsText());
}

void TExceptionDialog::SaveToLogFile() {
  if (!FSimpleLog)
    return;
  struct TClose {
    TSimpleExceptionLog *Log;
    ~TClose() { Log->CloseLog(); }
  } close{FSimpleLog.get()};
  FSimpleLog->WriteStamp(ReportLineWidth());
  FSimpleLog->Write(ReportAsText(), 0);
}

void TExceptionDialog::BuildDetails() {
  if (FDetailsBuilt)
    return;
  FDetailsBuilt = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TFinish {
    TExceptionDialog *Dialog;
    ~TFinish() {
      for (QPushButton *button : {Dialog->ui->OkBtn, Dialog->ui->DetailsBtn,
                                  Dialog->ui->cmdCopyToClipboard, Dialog->ui->cmdSendEmail})
        button->setEnabled(true);
      Dialog->ui->OkBtn->setFocus();
      QApplication::restoreOverrideCursor();
    }
  } finish{this};
  CreateReport(rsAll);
  SaveToLogFile();
  ui->DetailsMemo->moveCursor(QTextCursor::Start);
  ui->DetailsMemo->ensureCursorVisible();
}

void TExceptionDialog::SetDetailsVisible(bool V) {
  FDetailsVisible = V;
  QString caption = ui->DetailsBtn->text();
  caption.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
  caption = caption.trimmed();
  ui->lblDetailsTitle->setVisible(V);
  ui->DetailsMemo->setVisible(V);
  ui->DetailsMemo->setEnabled(V);
  if (V) {
    caption = QStringLiteral("<< ") + caption;
    setMinimumHeight(FNonDetailsHeight + 100);
    setMaximumHeight(QWIDGETSIZE_MAX);
    FitToScreenBottom(FFullHeight);
  } else {
    FFitHeight = 0;
    caption += QStringLiteral(" >>");
    if (FNonDetailsHeight != 0)
      FFullHeight = height();
    FitCollapsedHeight();
  }
  ui->DetailsBtn->setText(caption);
}

// Collapsed, the window is as high as the message, the buttons and the whole help text need at
// its width, and no higher: it can be widened but not stretched vertically.
void TExceptionDialog::FitCollapsedHeight() {
  layout()->activate();
  FNonDetailsHeight = layout()->totalHeightForWidth(width());
  setFixedHeight(FNonDetailsHeight);
}

// The title of the report and some twenty lines of it.
int TExceptionDialog::ReportRoom() const {
  const QPlainTextEdit *memo = ui->DetailsMemo;
  return ui->lblDetailsTitle->heightForWidth(width()) + 2 * layout()->spacing() +
         20 * memo->fontMetrics().lineSpacing() + 2 * memo->frameWidth() +
         memo->horizontalScrollBar()->sizeHint().height();
}

// Expanded low on the screen, the window moves up to end where the usable area does, above any
// panel at the bottom, frame included; only a window higher than that area is also shortened.
void TExceptionDialog::FitToScreenBottom(int AHeight) {
  FFitHeight = AHeight;
  resize(width(), AHeight);
  FitToScreenBottom();
}

// A window manager applies a new size some time after it was asked for, and until then the
// window has its old height and frame: the fit is measured once the height asked for arrives,
// with the resize or move that brings it.
void TExceptionDialog::FitToScreenBottom() {
  const QScreen *screen = this->screen();
  if (FFitHeight == 0 || height() != FFitHeight || !screen || !isVisible())
    return;
  FFitHeight = 0;
  const QRect area = screen->availableGeometry();
  const QRect frame = frameGeometry();
  const int overhang = frame.bottom() - area.bottom();
  if (overhang <= 0)
    return;
  move(x(), qMax(area.top(), y() - overhang));
  const int fitting = qMax(minimumHeight(), area.height() - (frame.height() - height()));
  if (fitting < height())
    FitToScreenBottom(fitting);
}

void TExceptionDialog::showEvent(QShowEvent *AEvent) {
  QDialog::showEvent(AEvent);
  DoShowHook();
  QApplication::beep();
  // The slow part (modules, system) runs once the window is painted.
  QTimer::singleShot(0, this, &TExceptionDialog::BuildDetails);
  setMinimumSize(qMax(minimumWidth(), width()), qMax(minimumHeight(), height()));
}

void TExceptionDialog::hideEvent(QHideEvent *AEvent) {
  QDialog::hideEvent(AEvent);
  DoHideHook();
}

void TExceptionDialog::resizeEvent(QResizeEvent *AEvent) {
  QDialog::resizeEvent(AEvent);
  FitToScreenBottom();
  // Widened, the help text takes fewer lines.
  if (!FDetailsVisible && FNonDetailsHeight != 0 &&
      AEvent->size().width() != AEvent->oldSize().width())
    FitCollapsedHeight();
}

void TExceptionDialog::moveEvent(QMoveEvent *AEvent) {
  QDialog::moveEvent(AEvent);
  FitToScreenBottom();
}

void TExceptionDialog::changeEvent(QEvent *AEvent) {
  QDialog::changeEvent(AEvent);
  if (AEvent->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized) &&
      !FDetailsVisible)
    SetDetailsVisible(true);
}

bool TExceptionDialog::eventFilter(QObject *AWatched, QEvent *AEvent) {
  if (AEvent->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(AEvent);
    if (key->key() == Qt::Key_C && key->modifiers() == Qt::ControlModifier) {
      CopyReportToClipboard();
      QApplication::beep();
    }
  }
  // The key still reaches the focused control: a selection in the report box copies itself.
  return QDialog::eventFilter(AWatched, AEvent);
}

void TExceptionDialog::DoShowHook() {
  FShowHookCalled = true;
  if (ExceptionDialogShowHook)
    ExceptionDialogShowHook();
}

void TExceptionDialog::DoHideHook() {
  // Once per show: the main window counts its locks.
  if (!FShowHookCalled)
    return;
  FShowHookCalled = false;
  if (ExceptionDialogHideHook)
    ExceptionDialogHideHook();
}

void TExceptionDialog::DetailsBtnClick() {
  SetDetailsVisible(!FDetailsVisible);
}

void TExceptionDialog::cmdCopyToClipboardClick() {
  CopyReportToClipboard();
}

void TExceptionDialog::cmdSendEmailClick() {
  // Only ever to the support address of the build; the user sends it from the mail client.
  // Without one, the report still reaches the address through the clipboard.
  const QString address = QStringLiteral(OSTRIX_SUPPORT_EMAIL);
  Platform::OpenUrl(
      MailToUrl(address, QStringLiteral("[AUTO SEND ERROR] %1").arg(Platform::ApplicationTitle()),
                ReportAsText()),
      QStringLiteral("Your e-mail client could not be opened. Please copy the report to the "
                     "clipboard and send it to %1.")
          .arg(address));
}

void TExceptionDialog::cmdTerminateClick() {
  // Pressed before the details were built, the report still reaches the log.
  BuildDetails();
  FTerminate = true;
  reject();
}

void TExceptionDialog::lblHelpLinkClick(int, const QString &, const QString &LinkParam) {
  if (LinkParam == QLatin1String("Details")) {
    SetDetailsVisible(true);
    cmdCopyToClipboardClick();
  } else if (LinkParam == QLatin1String("SendEmail")) {
    cmdSendEmailClick();
  } else if (LinkParam == QLatin1String("CopyToClipboard")) {
    cmdCopyToClipboardClick();
  }
}

void InstallExceptionDialog(bool AInstall) {
  Installed = AInstall;
}

void ShowUncaughtException(const std::exception &E) {
  TExceptionDialog::ExceptionHandler(ExceptionInfoOf(E));
}
