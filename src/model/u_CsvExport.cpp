#include "u_CsvExport.h"

#include "Errors.h"
#include "FileAccess.h"
#include "u_AnsiText.h"
#include "u_FieldXml.h"
#include "u_Log.h"
#include "u_Progress.h"

#include <QFile>

const std::array<QString, 24> FieldColumnNames{
    QStringLiteral("TaskTime"),
    QStringLiteral("RepetitionActive"),
    QStringLiteral("RepetitionPeriodNumber"),
    QStringLiteral("RepetitionPeriodType"),
    QStringLiteral("RepetitionPeriodItemsActive"),
    QStringLiteral("RepetitionPeriodItems"),
    QStringLiteral("RepetitionPeriodEndOfMonth"),
    QStringLiteral("RepetitionEndType"),
    QStringLiteral("RepetitionEndCount"),
    QStringLiteral("RepetitionEndTime"),
    QStringLiteral("BeforeActive"),
    QStringLiteral("BeforeType"),
    QStringLiteral("BeforeAbsoluteTime"),
    QStringLiteral("BeforeRelativeNumber"),
    QStringLiteral("BeforeRelativeType"),
    QStringLiteral("AfterActive"),
    QStringLiteral("AfterType"),
    QStringLiteral("AfterAbsoluteTime"),
    QStringLiteral("AfterRelativeNumber"),
    QStringLiteral("AfterRelativeType"),
    QStringLiteral("RemindTime"),
    QStringLiteral("Cathegory"),
    QStringLiteral("Description"),
    QStringLiteral("AutoShowDetails"),
};

const std::array<QString, 24> FieldColumnCaptions{
    QStringLiteral("Datum a čas"),
    QStringLiteral("Opakování: Zapnuto / Vypnuto"),
    QStringLiteral("Opakování: Interval: Číslo"),
    QStringLiteral("Opakování: Interval: Typ"),
    QStringLiteral("Opakování: Interval: Pouze v: Zapnuto / Vypnuto"),
    QStringLiteral("Opakování: Interval: Pouze v: Výčet"),
    QStringLiteral("Opakování: Interval: Konec měsíce"),
    QStringLiteral("Opakování: Konec: Typ"),
    QStringLiteral("Opakování: Konec: Zbývá opakování"),
    QStringLiteral("Opakování: Konec: Konkrétní čas"),
    QStringLiteral("Předstih: Zapnuto / Vypnuto"),
    QStringLiteral("Předstih: Absolutně / Relativně"),
    QStringLiteral("Předstih: Absolutně: Čas"),
    QStringLiteral("Předstih: Relativně: Číslo"),
    QStringLiteral("Předstih: Relativně: Typ"),
    QStringLiteral("Vypršení: Zapnuto / Vypnuto"),
    QStringLiteral("Vypršení: Absolutně / Relativně"),
    QStringLiteral("Vypršení: Absolutně: Čas"),
    QStringLiteral("Vypršení: Relativně: Číslo"),
    QStringLiteral("Vypršení: Relativně: Typ"),
    QStringLiteral("Připomenutí"),
    QStringLiteral("Kategorie"),
    QStringLiteral("Popis"),
    QStringLiteral("Zobrazit okno s detaily"),
};

namespace {

const QString FieldsModule = QStringLiteral("Fields");

QString WithFileName(const QString &pattern, const QString &fileName) {
  return QString(pattern).replace(QStringLiteral("%FileName%"), fileName);
}

bool NeedsQuotes(const QString &value) {
  for (const QChar c : value) {
    if (c.unicode() <= 32 || c == QLatin1Char(',') || c == QLatin1Char('"'))
      return true;
  }
  return false;
}

void AppendField(QString &line, const QString &value) {
  if (!NeedsQuotes(value)) {
    line += value;
    return;
  }
  line += QLatin1Char('"');
  for (const QChar c : value) {
    if (c == QLatin1Char('"'))
      line += QLatin1Char('"');
    line += c;
  }
  line += QLatin1Char('"');
}

// A small parser state over the decoded text; fields and records end at unquoted commas and
// line ends.
class TCsvParser {
public:
  explicit TCsvParser(const QString &text) : FText(text) {}
  QList<QStringList> Records() {
    QList<QStringList> records;
    while (FPos < FText.size()) {
      QStringList record = Record();
      if (record.size() > 1 || !record.first().isEmpty())
        records.append(record);
    }
    return records;
  }

private:
  QStringList Record() {
    QStringList fields;
    for (;;) {
      fields.append(Field());
      if (FPos >= FText.size())
        return fields;
      const QChar c = FText.at(FPos++);
      if (c == QLatin1Char('\r') && FPos < FText.size() && FText.at(FPos) == QLatin1Char('\n'))
        ++FPos;
      if (c != QLatin1Char(','))
        return fields;
    }
  }
  static bool IsSeparator(QChar c) {
    return c == QLatin1Char(',') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
  }
  QString Field() {
    if (FPos < FText.size() && FText.at(FPos) == QLatin1Char('"'))
      return QuotedField();
    const qsizetype start = FPos;
    while (FPos < FText.size() && !IsSeparator(FText.at(FPos)))
      ++FPos;
    return FText.mid(start, FPos - start);
  }
  QString QuotedField() {
    QString value;
    ++FPos;
    while (FPos < FText.size()) {
      const QChar c = FText.at(FPos++);
      if (c != QLatin1Char('"')) {
        value += c;
      } else if (FPos < FText.size() && FText.at(FPos) == QLatin1Char('"')) {
        value += c;
        ++FPos;
      } else {
        break;
      }
    }
    // Text after the closing quote still belongs to the field.
    while (FPos < FText.size() && !IsSeparator(FText.at(FPos)))
      value += FText.at(FPos++);
    return value;
  }

  const QString &FText;
  qsizetype FPos = 0;
};

QString PeriodItemsText(const TQvFieldPeriodItems &items) {
  QStringList members;
  for (int item = 0; item <= TQvFieldPeriodItems::MaxItem; ++item) {
    if (items.Contains(item))
      members << QString::number(item);
  }
  // The list of removed members after the ";" is always empty.
  return members.join(QLatin1Char(',')) + QLatin1Char(';');
}

QString Bool(bool value) {
  return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString Word(std::initializer_list<const char *> words, int ordinal) {
  if (ordinal < 0 || ordinal >= static_cast<int>(words.size()))
    return QString();
  return QString::fromLatin1(*(words.begin() + ordinal));
}

QString EndTypeText(TQvFieldRepetitionEndType value) {
  return Word({"Absolute", "Count", "Permanent"}, value);
}

QString BeforeAfterText(int value) {
  return Word({"Absolute", "Relative"}, value);
}

} // namespace

// --- TQvCsvBase ---

QString TQvCsvBase::RecordLine(const QStringList &values) {
  QString line;
  for (qsizetype i = 0; i < values.size(); ++i) {
    if (i > 0)
      line += QLatin1Char(',');
    AppendField(line, values.at(i));
  }
  return line;
}

QList<QStringList> TQvCsvBase::ParseRecords(const QString &text) {
  return TCsvParser(text).Records();
}

void TQvCsvBase::DataBaseCreate(const QString &AFileName, const QStringList &AFieldNames) {
  FFile.reset();
  FFile = std::make_unique<Platform::TFileWriter>(AFileName);
  FFieldNames = AFieldNames;
  WriteLine(RecordLine(AFieldNames));
}

void TQvCsvBase::WriteLine(const QString &line) {
  FLine.clear();
  AnsiText::AppendEncoded(FLine, line);
  FLine.append("\r\n");
  FFile->Write(FLine);
}

void TQvCsvBase::RecordAppend(const QStringList &values) {
  WriteLine(RecordLine(values));
}

void TQvCsvBase::DataBaseClose() {
  if (!FFile)
    return;
  FFile->Commit();
  FFile.reset();
}

void TQvCsvBase::DataBaseOpen(const QString &AFileName) {
  QFile file(AFileName);
  if (AFileName.isEmpty() || !Platform::OpenRegularFile(file))
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, file.errorString()));
  FRecords = ParseRecords(AnsiText::Decode(file.readAll()));
  FFieldNames = FRecords.isEmpty() ? QStringList() : FRecords.takeFirst();
}

// --- FieldCsv ---

namespace FieldCsv {

QStringList Values(const TQvField &field) {
  using DateTime::DateTimeToStr;
  return {DateTimeToStr(field.TaskTime()),
          Bool(field.RepetitionActive()),
          QString::number(field.RepetitionPeriodNumber()),
          FieldXml::SavePeriodType(field.RepetitionPeriodType()),
          Bool(field.RepetitionPeriodItemsActive()),
          PeriodItemsText(field.RepetitionPeriodItems()),
          Bool(field.RepetitionPeriodEndOfMonth()),
          EndTypeText(field.RepetitionEndType()),
          QString::number(field.RepetitionEndCount()),
          DateTimeToStr(field.RepetitionEndTime()),
          Bool(field.BeforeActive()),
          BeforeAfterText(field.BeforeType()),
          DateTimeToStr(field.BeforeAbsoluteTime()),
          QString::number(field.BeforeRelativeNumber()),
          FieldXml::SavePeriodType(field.BeforeRelativeType()),
          Bool(field.AfterActive()),
          BeforeAfterText(field.AfterType()),
          DateTimeToStr(field.AfterAbsoluteTime()),
          QString::number(field.AfterRelativeNumber()),
          FieldXml::SavePeriodType(field.AfterRelativeType()),
          DateTimeToStr(field.RemindTime()),
          field.Cathegory(),
          field.Description(),
          Bool(field.AutoShowDetails())};
}

void SaveToCSV(const TQvField &field, TQvCsvBase &CSV) {
  CSV.RecordAppend(Values(field));
}

void SaveToFileCSV(const TQvFields &fields, const QString &AFileName, int AFileID) {
  const QString location = QStringLiteral("SaveToFileCSV");
  LogAdd(FieldsModule, location, QStringLiteral("Count"), fields.Count());
  TQvProgress *progress = fields.frmProgress();
  TQvProgressScope scope(
      progress, WithFileName(QStringLiteral("Ukládání databáze (%FileName%)..."), AFileName), 0,
      fields.Count() - 1);
  TQvCsvBase CSV;
  CSV.DataBaseCreate(AFileName, QStringList(FieldColumnNames.begin(), FieldColumnNames.end()));
  LogAdd(FieldsModule, location, QStringLiteral("Count"), fields.Count());
  for (int i = 0; i < fields.Count(); ++i) {
    if (progress)
      progress->ProgressSet(i);
    const TQvField *field = fields.Items(i);
    if (field->FileID() == AFileID)
      SaveToCSV(*field, CSV);
  }
  CSV.DataBaseClose();
}

void LoadFromCSV(TQvField &, const QStringList &, int, const QStringList &,
                 const TQvFieldOnChange &) {
  throw Exception(QStringLiteral("TQvField.LoadFromCSV Not Implemented Yet!"));
}

void LoadFromCSV(TQvFields &fields, const QString &AFileName, int AFileID,
                 const QStringList &ANames, bool AFirstRowIsHeader,
                 const TQvFieldOnChange &AOnChange) {
  fields.DeleteFileID(AFileID);
  TQvCsvBase CSV;
  CSV.DataBaseOpen(AFileName);
  TQvProgress *progress = fields.frmProgress();
  TQvProgressScope scope(
      progress, WithFileName(QStringLiteral("Načítání databáze (%FileName%)..."), AFileName), 0);
  const QList<QStringList> &records = CSV.Records();
  int counter = 0;
  for (qsizetype r = AFirstRowIsHeader ? 1 : 0; r < records.size(); ++r) {
    if (progress)
      progress->ProgressSet(++counter);
    TQvField *field = fields.Add();
    try {
      LoadFromCSV(*field, records.at(r), AFileID, ANames, AOnChange);
    } catch (...) {
      fields.Delete(fields.IndexOf(field));
      throw;
    }
  }
}

} // namespace FieldCsv
