/*
 * Generates a repeatable set of reminders and writes each one twice: as an event in a project
 * saved by the program's own code, and as a line of a Remind script. A TReminder is the common
 * source of both: ReminderOf derives it from the index, the day and the kind, then FillEvent and
 * RemindLine each turn it into one form, so a change to the repetitions or warnings must be made
 * in both. For the User kind the saved database is then rewritten with its events out of order.
 */
#include "PeerData.h"

#include "u_Field.h"
#include "u_Files.h"

#include <QFile>
#include <QLocale>
#include <QTextStream>
#include <algorithm>
#include <random>
#include <vector>

namespace {

const QString Cathegories[] = {QStringLiteral("Práce"), QStringLiteral("Škola & kroužky"),
                               QStringLiteral("Rodina"), QStringLiteral("Zdraví")};

struct TReminder {
  QDate Day;
  int Hour, Minute;
  int Kind; // 0 one-time, 1 daily, 2 monthly, 3 yearly
  QString Text;
};

TReminder ReminderOf(int i, QDate today, TPeerKind kind) {
  // 7919 and 365 share no factor, so 365 consecutive indexes fall on 365 different days. Index 1
  // gives 254, or 72 days ahead for User after the shift by 182; the range is -182 to 182 for User
  // and 0 to 364 for Ahead. The LL keeps the product from overflowing an int at indexes above
  // about 271,000.
  const qint64 day = (i * 7919LL) % 365 - (kind == TPeerKind::User ? 182 : 0);
  return {today.addDays(day), 8 + i % 12, (i * 5) % 60, i % 4,
          QStringLiteral("Událost č. %1: zavolat panu Čermákovi").arg(i)};
}

void Repeat(TQvField &field, TQvFieldPeriodType period) {
  field.SetRepetitionActive(true);
  field.SetRepetitionPeriodNumber(1);
  field.SetRepetitionPeriodType(period);
  field.SetRepetitionEndType(qvfretPermanent);
}

void Warn(TQvField &field, int minutes) {
  field.SetBeforeActive(true);
  field.SetBeforeType(qvfbtRelative);
  field.SetBeforeRelativeNumber(minutes);
  field.SetBeforeRelativeType(qvfptMinutes);
}

void FillEvent(TQvField &field, const TReminder &r, int i) {
  field.SetTaskTime(
      DateTime::EncodeDateTime(r.Day.year(), r.Day.month(), r.Day.day(), r.Hour, r.Minute, 0, 0));
  // These 15 and 30 minutes are the +15 and +30 of RemindLine; monthly and yearly events have no
  // warning in either form.
  if (r.Kind == 0)
    Warn(field, 15);
  if (r.Kind == 1) {
    Repeat(field, qvfptDays);
    Warn(field, 30);
  }
  if (r.Kind == 2)
    Repeat(field, qvfptMonths);
  if (r.Kind == 3)
    Repeat(field, qvfptYears);
  field.SetCathegory(Cathegories[i % 4]);
  field.SetDescription(r.Text);
}

QString RemindLine(const TReminder &r) {
  const QString at = QStringLiteral(" AT %1:%2")
                         .arg(r.Hour, 2, 10, QLatin1Char('0'))
                         .arg(r.Minute, 2, 10, QLatin1Char('0'));
  const QString day = QString::number(r.Day.day());
  // The C locale keeps the month names English, whatever locale the benchmark runs in.
  const QString month = QLocale::c().monthName(r.Day.month(), QLocale::ShortFormat);
  const QString date =
      day + QLatin1Char(' ') + month + QLatin1Char(' ') + QString::number(r.Day.year());
  const QString since = QStringLiteral(" FROM ") + r.Day.toString(Qt::ISODate);
  switch (r.Kind) {
  case 0:
    return QStringLiteral("REM ") + date + at + QStringLiteral(" +15 MSG ") + r.Text;
  case 1:
    return QStringLiteral("REM ") + date + QStringLiteral(" *1") + at +
           QStringLiteral(" +30 MSG ") + r.Text;
  // A day alone repeats monthly, a day with its month yearly; FROM keeps either from starting
  // before the reminder's own date.
  case 2:
    return QStringLiteral("REM ") + day + since + at + QStringLiteral(" MSG ") + r.Text;
  default:
    return QStringLiteral("REM ") + day + QLatin1Char(' ') + month + since + at +
           QStringLiteral(" MSG ") + r.Text;
  }
}

// The program saves its events in task-time order; the events' elements of the database are
// dealt anew, always in the same order, so every run reads the same file.
void Shuffle(const QString &database) {
  QFile file(database);
  file.open(QIODevice::ReadOnly);
  const QByteArray bytes = file.readAll();
  file.close();
  // This must match the saved file byte for byte, indentation and line end included. If it is not
  // found, as with no events, the file stays as saved.
  const QByteArray start = "  <Field>\r\n";
  const qsizetype first = bytes.indexOf(start);
  const qsizetype end = bytes.lastIndexOf("</Fields>");
  if (first < 0)
    return;
  std::vector<QByteArray> elements;
  for (qsizetype at = first; at < end;) {
    // Searching from at + 1 steps over this element's own start; the last element has no successor
    // and ends at the closing tag.
    const qsizetype next = bytes.indexOf(start, at + 1);
    const qsizetype stop = next < 0 ? end : next;
    elements.push_back(bytes.mid(at, stop - at));
    at = stop;
  }
  std::shuffle(elements.begin(), elements.end(), std::mt19937(20240601));
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(bytes.left(first));
  for (const QByteArray &element : elements)
    file.write(element);
  file.write(bytes.mid(end));
}

} // namespace

TPeerFiles WritePeerFiles(const QString &folder, int events, QDate today, TPeerKind kind) {
  const TPeerFiles files{folder + QStringLiteral("/peers.klp"),
                         folder + QStringLiteral("/peers.kld"),
                         folder + QStringLiteral("/peers.rem")};
  TQvFiles project;
  TQvFile *database = project.Add();
  database->SetFileName(files.Database);
  QFile remind(files.Remind);
  remind.open(QIODevice::WriteOnly | QIODevice::Truncate);
  QTextStream out(&remind);
  for (int i = 0; i < events; ++i) {
    const TReminder r = ReminderOf(i, today, kind);
    TQvField *field = project.Fields()->Add();
    field->SetFileID(database->ID());
    FillEvent(*field, r, i);
    out << RemindLine(r) << '\n';
  }
  project.SaveToFile(files.Project, false);
  if (kind == TPeerKind::User)
    Shuffle(files.Database);
  return files;
}
