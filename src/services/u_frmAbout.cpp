#include "u_frmAbout.h"

#include "Errors.h"
#include "MessageBox.h"
#include "UrlOpener.h"
#include "ostrix_config.h"
#include "u_DateTime.h"
#include "u_LinkLabel.h"
#include "u_QvFileLib.h"
#include "u_StringRoutines.h"

#include "ui_frmAbout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QUrl>

namespace {

// The literals are read as UTF-8. Of takes every value but 0 as English; SetLang lets only 0 and 1
// through.
struct TLangText {
  const char *Czech;
  const char *English;
  QString Of(int ALang) const { return QString::fromUtf8(ALang == 0 ? Czech : English); }
};

// The holder's name comes from the build; the years go to one of the two places.
const TLangText CopyrightPattern = {
    "Copyright ©{Copyright.YearMore} " OSTRIX_COPYRIGHT "{Copyright.YearOne}",
    "Copyright ©{Copyright.YearMore} " OSTRIX_COPYRIGHT "{Copyright.YearOne}"};
const TLangText VersionLine = {"Verze {App.Version}", "Version {App.Version}"};
const TLangText AllRightsReservedText = {"", ""};
const TLangText URLUserText = {OSTRIX_WEB_HOST, OSTRIX_WEB_HOST};
const TLangText URLProgramText = {"{RedirTo:quorvan:cs}", "{RedirTo:quorvan:en}"};
const TLangText EmailText = {OSTRIX_SUPPORT_EMAIL, OSTRIX_SUPPORT_EMAIL};
const TLangText WarningText = {"", ""};
// The ampersand makes O the button's Alt shortcut and is not shown itself.
const TLangText OKText = {"&OK", "&OK"};
const TLangText FormTitleText = {"O programu...", "About..."};
const TLangText BottomInfoText = {"", ""};
const TLangText NoBuildTimeText = {"Datum a čas překladu není přiložen",
                                   "Build date and time not included"};

} // namespace

// setupUi must run first, as FormCreate and the connections use the widgets it makes. FormCreate
// already fills and draws the box in English.
TfrmAbout::TfrmAbout(QWidget *AParent) : QDialog(AParent), ui(std::make_unique<Ui::frmAbout>()) {
  ui->setupUi(this);
  FormCreate();
  connect(ui->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  ui->lblURL->OnURLClick = [this](int, const QString &, QString &LinkURL, bool &CanHandleClick) {
    lblURLClick(LinkURL, CanHandleClick);
  };
  ui->cmdOK->installEventFilter(this);
}

// Defaulted here, where Ui::frmAbout is a complete type: the header only declares it, and the
// unique_ptr could not delete it there.
TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::FormCreate() {
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  for (QLabel *label : {ui->lblURL, ui->lblEmail}) {
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
  }
  SetLang(1);
  SetIconTransparent(true);
  // The links come first in the tab order; the box opens on OK, so Space closes it as well.
  ui->cmdOK->setFocus();
}

void TfrmAbout::SetLang(int LangID) {
  if (LangID != 0 && LangID != 1)
    return;
  FAktLang = LangID;
  SetField(QStringLiteral("Title"), Platform::ApplicationTitle());
  // The pattern must stand here before Version_Num, which only replaces the placeholder in it.
  // Once that is replaced, another Version_Num finds nothing to change until the pattern is set
  // again.
  FAboutInfo.Version = VersionLine.Of(LangID);
  SetField(QStringLiteral("Version_Num"), App.Version);
  const TDateTime stamp = GetAppLinkTimeStamp();
  SetField(QStringLiteral("App.TimeStamp"),
           stamp == 0 ? NoBuildTimeText.Of(LangID)
                      : DateTime::FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz"), stamp));
  SetField(QStringLiteral("Copyright_Year"), QStringLiteral("2004"));
  SetField(QStringLiteral("AllRightsReserved"), AllRightsReservedText.Of(LangID));
  SetField(QStringLiteral("URLUser"), URLUserText.Of(LangID));
  SetField(QStringLiteral("URLProgram"), URLProgramText.Of(LangID));
  SetField(QStringLiteral("Email"), EmailText.Of(LangID));
  SetField(QStringLiteral("Warning"), WarningText.Of(LangID));
  SetField(QStringLiteral("OK"), OKText.Of(LangID));
  SetField(QStringLiteral("FormTitle"), FormTitleText.Of(LangID));
  SetField(QStringLiteral("BottomInfo"), BottomInfoText.Of(LangID));
  RedrawAboutInfo();
}

// Names are matched exactly, down to the double underscore of Warning__Add and BottomInfo__Add.
// The adding fields append to the present text, so they must follow the call that sets it.
void TfrmAbout::SetField(const QString &Field, const QString &Text) {
  TAboutInfo &I = FAboutInfo;
  if (Field == QLatin1String("Title")) {
    I.Title = Text;
  } else if (Field == QLatin1String("Version")) {
    I.Version = Text;
  } else if (Field == QLatin1String("Version_Add")) {
    I.Version += Text;
  } else if (Field == QLatin1String("Version_Num")) {
    I.Version.replace(QStringLiteral("{App.Version}"), Text);
  } else if (Field == QLatin1String("App.TimeStamp")) {
    I.Version.replace(QStringLiteral("{App.TimeStamp}"), Text);
  } else if (Field == QLatin1String("Copyright")) {
    I.Copyright = Text;
  } else if (Field == QLatin1String("Copyright_Year")) {
    // One year follows the holder's name; a range or a list stands after the copyright sign.
    const bool oneYear = !Text.contains(QLatin1Char(',')) && !Text.contains(QLatin1Char('-')) &&
                         !Text.contains(QLatin1Char(' '));
    const QString years = QLatin1Char(' ') + Text;
    I.Copyright = CopyrightPattern.Of(FAktLang)
                      .replace(QStringLiteral("{Copyright.YearOne}"), oneYear ? years : QString())
                      .replace(QStringLiteral("{Copyright.YearMore}"), oneYear ? QString() : years);
  } else if (Field == QLatin1String("AllRightsReserved")) {
    I.AllRightsReserved = Text;
  } else if (Field == QLatin1String("URL")) {
    I.URLUser = Text;
    I.URLProgram = Text;
  } else if (Field == QLatin1String("URLUser")) {
    I.URLUser = Text;
  } else if (Field == QLatin1String("URLProgram")) {
    I.URLProgram = Text;
  } else if (Field == QLatin1String("Email")) {
    I.Email = Text;
  } else if (Field == QLatin1String("Warning")) {
    I.Warning = Text;
  } else if (Field == QLatin1String("Warning__Add")) {
    I.Warning += Text;
  } else if (Field == QLatin1String("BottomInfo")) {
    I.BottomInfo = Text;
  } else if (Field == QLatin1String("BottomInfo__Add")) {
    I.BottomInfo += Text;
  } else if (Field == QLatin1String("OK")) {
    I.OK = Text;
  } else if (Field == QLatin1String("FormTitle")) {
    I.FormTitle = Text;
  }
}

void TfrmAbout::RedrawAboutInfo() {
  const TAboutInfo &I = FAboutInfo;
  ui->lblTitle->setText(I.Title);
  ui->lblVersion->setText(I.Version);
  ui->lblCopyright->setText(I.Copyright);
  ui->lblAllRightsReserved->setText(I.AllRightsReserved);
  ui->lblURL->SetCaption(QStringLiteral("<url=") + I.URLProgram + QLatin1Char('>') + I.URLUser +
                         QStringLiteral("</url>"));
  ui->lblEmail->SetCaption(QStringLiteral("<mail>") + I.Email + QStringLiteral("</mail>"));
  ui->lblWarning->setText(I.Warning);
  ui->lblBottomInfo->setText(I.BottomInfo);
  ui->cmdOK->setText(I.OK);
  setWindowTitle(I.FormTitle);
}

void TfrmAbout::SetIconTransparent(bool Transparent) {
  // A label with no area gets a picture of 32 by 32 pixels, as nothing can be painted on an empty
  // pixmap.
  const QSize size = ui->imgIcon->size().isEmpty() ? QSize(32, 32) : ui->imgIcon->size();
  QPixmap picture(size);
  // A new pixmap's pixels are undefined, so it is filled before the icon is painted over it.
  picture.fill(Transparent ? QColor(Qt::transparent)
                           : ui->pnlTop->palette().color(QPalette::WindowText));
  QPainter painter(&picture);
  QApplication::windowIcon().paint(&painter, QRect(QPoint(0, 0), size));
  // The painter must let go of the pixmap before the label takes it.
  painter.end();
  ui->imgIcon->setPixmap(picture);
}

// The whole buffer is compared, so the nine letters count only as the first ones typed in this
// box. A buffer of 101 characters is cut to 19 before the next is added, which bounds its growth.
void TfrmAbout::cmdOKKeyPress(QChar Key) {
  if (FEggBuffer.size() > 100)
    FEggBuffer.truncate(19);
  FEggBuffer += Key;
  // The exception leaves through eventFilter and ends in the guard of TOstrixApplication::notify,
  // which shows it.
  if (FEggBuffer == QLatin1String("EasterEgg"))
    throw Exception(QStringLiteral("Congratulation, you've found an ") + FEggBuffer +
                    QStringLiteral(" feature! You're really lucky. \r\n"
                                   "Note: This is not a bug, this is a feature."));
}

bool TfrmAbout::eventFilter(QObject *AWatched, QEvent *AEvent) {
  if (AWatched == ui->cmdOK && AEvent->type() == QEvent::KeyPress) {
    // One key event may carry several characters or, for a key such as an arrow, none.
    const QString text = static_cast<QKeyEvent *>(AEvent)->text();
    for (const QChar c : text)
      cmdOKKeyPress(c);
  }
  // The key is only watched, not consumed, so the button still reacts to it.
  return QDialog::eventFilter(AWatched, AEvent);
}

void TfrmAbout::lblURLClick(QString &LinkURL, bool &CanHandleClick) {
  // The label has expanded the redirect macros already. Any target that is still not a web
  // address falls back to the visible text, and that too only when it is one.
  if (Platform::IsWebAddress(LinkURL))
    return;
  // LinkURL is changed in place for the caller; CanHandleClick is touched only when neither
  // address will do.
  if (Platform::IsWebAddress(FAboutInfo.URLUser))
    LinkURL = FAboutInfo.URLUser;
  else
    CanHandleClick = false;
}
