/*
 * Shows the program options in a fixed-size dialog and copies them back when the user confirms.
 * Refresh fills the controls from FOptions each time the program shows the dialog, and Post,
 * reached only through OK, carries the values the other way; Cancel leaves without it. Check
 * boxes, spin boxes and file names travel through binding tables, while the drop-down lists are
 * copied by hand, as their rows must be translated to stored numbers. Post also brings the project
 * file type's registration and the autostart entry in line. Writing the options file is left to
 * the caller after the dialog was accepted.
 */
#include "u_frmOptions.h"

#include "Autostart.h"
#include "Errors.h"
#include "FileDialogs.h"
#include "Help.h"
#include "MessageBox.h"
#include "ostrix_config.h"
#include "u_DMShared.h"
#include "u_FileRoutines.h"
#include "u_Options.h"
#include "u_PeriodLists.h"
#include "u_QvFileLib.h"
#include "u_WebRoutines.h"
#include "ui_frmOptions.h"

#include <QFileInfo>
#include <QShowEvent>
#include <QStyle>
#include <limits>

namespace {

using TUi = Ui::frmOptions;

// Which control edits which option; Refresh and Post walk the same lists, so a control can
// never be copied one way only. The form's check boxes wrap their captions and so are of a
// class of their own; Box reaches each of them as a plain check box.
struct TBoolBinding {
  // A function instead of a member pointer: C++ does not convert a pointer to a member of a
  // derived pointer type into one to a QCheckBox * member.
  QCheckBox *(*Control)(const TUi &);
  bool TMainOptions::*Field;
};
// The member is a template argument, so each box gets its own small function whose address fits
// TBoolBinding; the conversion to QCheckBox * happens at the return.
template <auto Member> QCheckBox *Box(const TUi &ui) {
  return ui.*Member;
}
struct TIntBinding {
  QSpinBox *TUi::*Control;
  int TMainOptions::*Field;
};
struct TTextBinding {
  QLineEdit *TUi::*Control;
  QString TMainOptions::*Field;
};

// A new yes/no option needs one row here and no change to Refresh or Post. A box without a row
// would neither show nor store its option.
const TBoolBinding BoolBindings[] = {
    {Box<&TUi::cbPlaySound>, &TMainOptions::optPlaySound},
    {Box<&TUi::cbCheckAddedFiles>, &TMainOptions::optCheckAddedFiles},
    {Box<&TUi::cbCheckAddedCathegories>, &TMainOptions::optCheckAddedCathegories},
    {Box<&TUi::cbCheckFilterLeftOnStartUp>, &TMainOptions::optCheckFilterLeftOnStartUp},
    {Box<&TUi::cbCheckFilterTimeActiveOnStartUp>, &TMainOptions::optCheckFilterTimeActiveOnStartUp},
    {Box<&TUi::cbCheckFileChange>, &TMainOptions::optCheckFileChange},
    {Box<&TUi::cbCheckFileChangeConfirmReload>, &TMainOptions::optCheckFileChangeConfirmReload},
    {Box<&TUi::cbCheckFileChangeShowErrors>, &TMainOptions::optCheckFileChangeShowErrors},
    {Box<&TUi::cbOpenProjectOnStartUp>, &TMainOptions::optOpenProjectOnStartUp},
    {Box<&TUi::cbAutoCheckUpdate>, &TMainOptions::optAutoCheckUpdate},
    {Box<&TUi::cbAutoCheckUpdateConfirmRun>, &TMainOptions::optAutoCheckUpdateConfirmRun},
    {Box<&TUi::cbAutoCheckUpdateShowErrors>, &TMainOptions::optAutoCheckUpdateShowErrors},
    {Box<&TUi::cbConfirmProgramExit>, &TMainOptions::optConfirmProgramExit},
    {Box<&TUi::cbConfirmDBDelete>, &TMainOptions::optConfirmDBDelete},
    {Box<&TUi::cbConfirmFieldDone>, &TMainOptions::optConfirmFieldDone},
    {Box<&TUi::cbConfirmFieldDelete>, &TMainOptions::optConfirmFieldDelete},
    {Box<&TUi::cbConfirmFieldExpiredDate>, &TMainOptions::optConfirmFieldExpiredDate},
    {Box<&TUi::cbRegisterProjectFile>, &TMainOptions::optRegisterProjectFile},
    {Box<&TUi::cbCheckFileRegistrationOnStartUp>, &TMainOptions::optCheckFileRegistrationOnStartUp},
    {Box<&TUi::cbShowCountInAppTitle>, &TMainOptions::optShowCountInAppTitle},
    {Box<&TUi::cbShowSysTrayIcon>, &TMainOptions::optShowSysTrayIcon},
    {Box<&TUi::cbRemoveFromTaskBarOnMinimize>, &TMainOptions::optRemoveFromTaskBarOnMinimize},
    {Box<&TUi::cbShowFieldDetailsOnTaskBar>, &TMainOptions::optShowFieldDetailsOnTaskBar},
    {Box<&TUi::cbShowFieldDetailsOnTheTop>, &TMainOptions::optShowFieldDetailsOnTheTop},
};

// The reminder's number is only half of that setting: its unit sits in a drop-down list and is
// copied separately in Refresh and Post.
const TIntBinding IntBindings[] = {
    {&TUi::txtCheckFileChangeInterval, &TMainOptions::optCheckFileChangeInterval},
    {&TUi::txtRemindTimeRelativeNumber, &TMainOptions::optRemindTimeRelativeNumber},
    {&TUi::txtAutoCheckUpdateInterval, &TMainOptions::optAutoCheckUpdateInterval},
};

const TTextBinding TextBindings[] = {
    {&TUi::txtSoundFileName, &TMainOptions::optSoundFileName},
    {&TUi::txtOpenProjectOnStartUpFileName, &TMainOptions::optOpenProjectOnStartUpFileName},
};

// Written without a dot. The file type registration and the browse dialog's default extension both
// use it.
const QString ProjectExt = QStringLiteral("klp");
// The dialog's client area as designed.
constexpr QSize DesignedSize(443, 440);
// Has no place for a reason, since CreateAutostartEntry tells only whether it succeeded.
const QString sAutostartFailed = QStringLiteral(
    "Nepodařilo se vytvořit zástupce programu pro spouštění programu po přihlášení do systému.");
// The %1 here and in the next text takes the message of the exception caught in
// PostFileRegistration.
const QString sRegisterFailed = QStringLiteral(
    "Nepodařilo se zaregistrovat soubor projektu (*.klp) pro otevření v tomto programu.\n\r\n\r%1");
const QString sUnregisterFailed =
    QStringLiteral("Nepodařilo se zrušit registraci souboru projektu (*.klp) pro otevření v tomto "
                   "programu.\n\r\n\r%1");

// Both link labels end with this text. The address is joined in as an adjacent literal at compile
// time, so the macro must be a string literal and not a variable.
QString ContactSentence() {
  return QStringLiteral("<b>Názory vás, uživatelů, jsou důležité!</b><br>V případě jakékoli "
                        "připomínky, nápadu či jiné poznámky se nebojte kontaktovat autora na "
                        "e-mailu <mail>" OSTRIX_SUPPORT_EMAIL "</mail>");
}

// The release levels offered first, highest first.
const QStringList MinTypeValues = {QStringLiteral("600"), QStringLiteral("500"),
                                   QStringLiteral("300"), QStringLiteral("200")};

// Opens the file dialog for a file-name edit and puts the chosen name into it.
void BrowseFileName(QLineEdit *Edit, const QString &Filter, const QString &DefaultExt) {
  Platform::TFileDialogRequest request;
  request.Kind = Platform::TFileDialogKind::Open;
  request.Filter = Filter;
  request.DefaultExt = DefaultExt;
  request.FileName = Edit->text();
  // A relative name is resolved against the program's current directory. With an empty edit no
  // starting folder is asked for.
  if (!Edit->text().isEmpty())
    request.InitialDir = QFileInfo(Edit->text()).absolutePath();
  // A cancelled dialog leaves the edit as it was. A chosen name stays in the edit only, until Post
  // stores it.
  if (const auto choice = Platform::ExecuteFileDialog(request))
    Edit->setText(choice->FileName);
}

} // namespace

TfrmOptions::TfrmOptions(TMainOptions &AOptions, const QString &AAppTitle, QWidget *parent)
    : QDialog(parent), FUi(std::make_unique<Ui::frmOptions>()), FOptions(AOptions),
      FAppTitle(AAppTitle) {
  FUi->setupUi(this);
  FormCreate();
}

// Defined here, where Ui::frmOptions is a complete type, as the unique_ptr needs that to delete
// it.
TfrmOptions::~TfrmOptions() = default;

// One-time set-up after setupUi. No option is read here; the values arrive with the first show.
void TfrmOptions::FormCreate() {
  if (FUi->pcMain->count() > 0)
    FUi->pcMain->setCurrentIndex(0);
  SetUpTexts();
  // Whole numbers without a range: the values are stored as entered.
  for (const TIntBinding &b : IntBindings)
    (FUi.get()->*b.Control)
        ->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  FUi->cmdSoundPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  FUi->cmdSoundPlay->setToolTip(QStringLiteral("Přehrát"));
  connect(FUi->cmdOK, &QPushButton::clicked, this, &TfrmOptions::cmdOKClick);
  connect(FUi->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FUi->cmdHelp, &QPushButton::clicked, this, &TfrmOptions::cmdHelpClick);
  // One handler serves both labels, so a link is told apart by its parameter and not by the label
  // it sits in.
  const auto linkClick = [this](int LinkNumber, const QString &LinkText, const QString &LinkParam) {
    lblWelcomeLinkClick(LinkNumber, LinkText, LinkParam);
  };
  FUi->lblWelcome->OnLinkClick = linkClick;
  FUi->QvLinkLabel2->OnLinkClick = linkClick;
  connect(FUi->txtAutoCheckUpdateMinType, &QComboBox::currentIndexChanged, this,
          &TfrmOptions::txtAutoCheckUpdateMinTypeChange);
  connect(FUi->cmdSoundFileNameBrowse, &QToolButton::clicked, this,
          &TfrmOptions::txtSoundFileNameBrowse);
  connect(FUi->cmdOpenProjectOnStartUpFileNameBrowse, &QToolButton::clicked, this,
          &TfrmOptions::txtOpenProjectOnStartUpFileNameBrowse);
  connect(FUi->cmdSoundPlay, &QToolButton::clicked, this, &TfrmOptions::cmdSoundPlayClick);
  Platform::InstallHelpKey(this);
  // Must come after SetUpTexts: the captions decide how much room the pages need, and the size is
  // fixed from then on.
  FixSize();
}

// A dialog of fixed size, as designed; where the desktop's fonts need more room than that, it
// grows just enough for every page to show whole and for every tab to show in two rows.
void TfrmOptions::FixSize() {
  const int width = qMax(DesignedSize.width(), minimumSizeHint().width());
  // The width is settled first because wrapped text needs a height that depends on it. If the hint
  // asks for 480 by 460, the dialog becomes 480 by 460; if it asks for 400 by 420, the designed
  // 443 by 440 stands. The form must have a top-level layout, as layout() is used unchecked.
  const int height = qMax(DesignedSize.height(), layout()->hasHeightForWidth()
                                                     ? layout()->totalHeightForWidth(width)
                                                     : minimumSizeHint().height());
  setFixedSize(width, height);
}

void TfrmOptions::SetUpTexts() {
  FUi->lblWelcome->SetCaption(
      QStringLiteral("Vítejte v nastavení programu!<br><br>V tomto okně můžete upravit chování "
                     "programu blíže k Vašim představám. Vysvětlení jednotlivých položek "
                     "naleznete v <link=help>Nápovědě</link>.<br><br>") +
      ContactSentence());
  FUi->QvLinkLabel2->SetCaption(
      QStringLiteral(
          "<b>Ovlivněte vývoj programu!</b><br>Nechte se informovat i o nových vývojových "
          "verzích - můžete tak více ovlivnit rozsah a chování nových funkcí a vlastností "
          "programu! Vítány jsou samozřejmě i jakékoli jiné rozumné formy Vaší odezvy. Jen tak "
          "lze program přizpůsobit tak, aby Vám, uživatelům, v co největší možné míře "
          "vyhovoval.<br><br>") +
      ContactSentence());
}

// Filling the controls at each such show also discards edits left over from an earlier, cancelled
// one.
void TfrmOptions::showEvent(QShowEvent *event) {
  // Only the dialog's own show, not the window system giving it back after a minimise.
  if (!event->spontaneous())
    Refresh();
  QDialog::showEvent(event);
}

// The name follows from the program title, so Refresh and PostAutostart look at the same entry.
// Another title would miss an entry made under the old one.
QString TfrmOptions::AutostartFileName() const {
  return Platform::AutostartFileName(FAppTitle);
}

void TfrmOptions::Refresh() {
  for (const TBoolBinding &b : BoolBindings)
    b.Control(*FUi)->setChecked(FOptions.*b.Field);
  // setValue clamps to the spin box's range, so FormCreate has to widen it first. With the default
  // range of 0 to 99, a stored 300 would show as 99, and OK would then store 99.
  for (const TIntBinding &b : IntBindings)
    (FUi.get()->*b.Control)->setValue(FOptions.*b.Field);
  for (const TTextBinding &b : TextBindings)
    (FUi.get()->*b.Control)->setText(FOptions.*b.Field);
  FillMinTypeList(FOptions.optAutoCheckUpdateMinType);
  // The list gets its rows before the stored unit is selected in it.
  PeriodLists::UpdatePeriodList(FUi->txtRemindTimeRelativeType);
  PeriodLists::SetPeriodListValue(FUi->txtRemindTimeRelativeType,
                                  FOptions.optRemindTimeRelativeType);
  FillWindowStateList(FUi->txtStartUpWindowState, FOptions.optStartUpWindowState);

  // An existing entry is shown as "keep it"; the box never opens ticked.
  const bool exists = Platform::AutostartEntryExists(AutostartFileName());
  // The third state exists only while there is an entry to keep. Confirmed untouched, the box then
  // makes PostAutostart do nothing, so the entry is neither rewritten nor removed.
  FUi->cbAutoProgramStart->setTristate(exists);
  FUi->cbAutoProgramStart->setCheckState(exists ? Qt::PartiallyChecked : Qt::Unchecked);
}

// Values are taken as they stand, with no check that could refuse the OK.
void TfrmOptions::Post() {
  for (const TBoolBinding &b : BoolBindings)
    FOptions.*b.Field = b.Control(*FUi)->isChecked();
  for (const TIntBinding &b : IntBindings) {
    QSpinBox *spin = FUi.get()->*b.Control;
    // A value typed but not yet confirmed with Enter counts as entered.
    spin->interpretText();
    FOptions.*b.Field = spin->value();
  }
  for (const TTextBinding &b : TextBindings)
    FOptions.*b.Field = (FUi.get()->*b.Control)->text();
  FOptions.optAutoCheckUpdateMinType = GetMinTypeValue();
  FOptions.optRemindTimeRelativeType =
      PeriodLists::GetPeriodListValue(FUi->txtRemindTimeRelativeType);
  // wsNormal is used when no row is selected, which happens if the stored number was not in the
  // list.
  FOptions.optStartUpWindowState = GetWindowStateValue(FUi->txtStartUpWindowState, wsNormal);

  // Runs after the check boxes are copied, as it reads its choice from FOptions and not from the
  // control.
  PostFileRegistration();
  PostAutostart();
}

// The desktop's folders are not the options' concern: a registration they refuse is reported,
// and the options are stored all the same.
void TfrmOptions::PostFileRegistration() {
  const bool doRegister = FOptions.optRegisterProjectFile;
  try {
    // Done at every OK, even if the box was not touched: ticked registers, unticked unregisters.
    RegisterFileType(ProjectExt, doRegister);
  } catch (const Exception &e) {
    Platform::MessageBox((doRegister ? sRegisterFailed : sUnregisterFailed).arg(e.Message()),
                         Platform::TMsgIcon::Error, Platform::TMsgButtons::OK);
  }
}

void TfrmOptions::PostAutostart() {
  const QString fileName = AutostartFileName();
  switch (FUi->cbAutoProgramStart->checkState()) {
  case Qt::Checked:
    // A failure is only reported; the dialog still closes as accepted.
    if (!Platform::CreateAutostartEntry(fileName, FAppTitle, AppExeName()))
      Platform::MessageBox(sAutostartFailed, Platform::TMsgIcon::Error, Platform::TMsgButtons::OK);
    break;
  case Qt::Unchecked:
    Platform::RemoveAutostartEntry(fileName);
    break;
  case Qt::PartiallyChecked:
    break;
  }
}

void TfrmOptions::FillWindowStateList(QComboBox *List, int Value) {
  // Runs parallel to the rows added below: position i here is the number stored for row i, so both
  // must be changed together. A stored 3 is found at position 1 and selects "Normálně"; a stored 7
  // is not found, gives -1 and leaves the list without a selection.
  FWindowStateValues = {QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("1"),
                        QStringLiteral("2")};
  List->clear();
  List->addItems({QStringLiteral("-- nenastaveno --"), QStringLiteral("Normálně"),
                  QStringLiteral("Minimalizovaně"), QStringLiteral("Maximalizovaně")});
  List->setCurrentIndex(FWindowStateValues.indexOf(QString::number(Value)));
}

int TfrmOptions::GetWindowStateValue(const QComboBox *List, int Default) const {
  const int i = List->currentIndex();
  return i >= 0 && i < FWindowStateValues.size() ? FWindowStateValues.at(i).toInt() : Default;
}

void TfrmOptions::FillMinTypeList(int Value) {
  // Starts from the fixed levels each time, so a level added for an earlier value does not pile
  // up.
  FAutoCheckUpdateMinTypeValues = MinTypeValues;
  const QString value = QString::number(Value);
  // A stored level outside the fixed ones gets a row of its own, so that OK does not change it
  // silently. The list stays in descending order: for 400 the loop passes 600 and 500 and stops at
  // 300, giving 600, 500, 400, 300, 200. A value of 100 goes to the end.
  if (!FAutoCheckUpdateMinTypeValues.contains(value)) {
    qsizetype at = 0;
    while (at < FAutoCheckUpdateMinTypeValues.size() &&
           FAutoCheckUpdateMinTypeValues.at(at).toInt() >= Value)
      ++at;
    FAutoCheckUpdateMinTypeValues.insert(at, value);
  }
  QComboBox *list = FUi->txtAutoCheckUpdateMinType;
  {
    // Clearing and refilling move the current index, and each move would run the change handler on
    // a half-built list.
    const QSignalBlocker blocker(list);
    list->clear();
    for (const QString &v : std::as_const(FAutoCheckUpdateMinTypeValues))
      list->addItem(ReleaseTypeName(v.toInt()));
    list->setCurrentIndex(FAutoCheckUpdateMinTypeValues.indexOf(value));
  }
  // Called by hand because the signal was blocked; otherwise the description would still belong to
  // the former selection.
  txtAutoCheckUpdateMinTypeChange();
}

int TfrmOptions::GetMinTypeValue() const {
  const int i = FUi->txtAutoCheckUpdateMinType->currentIndex();
  // Without a valid selection the highest of the fixed levels is returned.
  return i >= 0 && i < FAutoCheckUpdateMinTypeValues.size()
             ? FAutoCheckUpdateMinTypeValues.at(i).toInt()
             : 600;
}

void TfrmOptions::txtAutoCheckUpdateMinTypeChange() {
  const int i = FUi->txtAutoCheckUpdateMinType->currentIndex();
  FUi->lblAutoCheckUpdateMinTypeDescription->setText(
      i >= 0 && i < FAutoCheckUpdateMinTypeValues.size()
          ? ReleaseTypeDescription(FAutoCheckUpdateMinTypeValues.at(i).toInt())
          : QString());
}

void TfrmOptions::cmdOKClick() {
  // Has to precede accept, which ends exec: the caller saves the options as soon as that returns.
  Post();
  accept();
}

void TfrmOptions::cmdHelpClick() {
  // A form without this property yields 0.
  Platform::ShowHelpContext(property("helpContext").toInt());
}

// "help" is the parameter written in the welcome caption's link tag, so the two must match.
// Clicking the button keeps a single way into the help.
void TfrmOptions::lblWelcomeLinkClick(int, const QString &, const QString &LinkParam) {
  // The maker's mail address is the label's own element and opens there.
  if (LinkParam == QLatin1String("help"))
    FUi->cmdHelp->click();
}

void TfrmOptions::txtSoundFileNameBrowse() {
  BrowseFileName(FUi->txtSoundFileName,
                 QStringLiteral("Zvukové soubory (*.wav)|*.wav|Všechny soubory (*.*)|*.*"),
                 QStringLiteral("wav"));
}

void TfrmOptions::txtOpenProjectOnStartUpFileNameBrowse() {
  BrowseFileName(
      FUi->txtOpenProjectOnStartUpFileName,
      QStringLiteral("Quorvan Kolibrant - Projekt (*.klp)|*.klp|Všechny soubory (*.*)|*.*"),
      ProjectExt);
}

void TfrmOptions::cmdSoundPlayClick() {
  // Plays the name now in the edit, so a sound can be tried before OK. The fixed true stands where
  // the scheduler passes optPlaySound, so the test does not depend on that check box. Without the
  // shared module nothing happens.
  if (DMShared)
    DMShared->PlaySound(FUi->txtSoundFileName->text(), true);
}
