/*
 * Builds an unsaved project in memory with one database of varied events. The generator has a
 * fixed seed and is passed through every FillEvent call, so equal counts give equal projects;
 * adding, dropping or reordering a draw changes the events that follow.
 */
#include "StorageData.h"

#include "u_Files.h"

#include <QString>
#include <random>

namespace {

const QString Cathegories[] = {QStringLiteral("Práce"), QStringLiteral("Škola & kroužky"),
                               QStringLiteral("Rodina"), QStringLiteral("Zdraví")};

void FillEvent(TQvField &field, int i, std::mt19937 &random) {
  const TDateTime base = DateTime::EncodeDate(2024, 1, 1);
  // Thousandths of a day over 3650 days from the base: a draw of 1500 is 1.5 days, noon on 2
  // January 2024.
  field.SetTaskTime(base + static_cast<double>(random() % 3650000) / 1000.0);
  const auto period = static_cast<TQvFieldPeriodType>(random() % 7);
  field.SetRepetitionPeriodType(period);
  field.SetRepetitionActive(period != qvfptNone);
  field.SetRepetitionPeriodNumber(1 + static_cast<int>(random() % 3));
  if (period == qvfptDays) {
    field.SetRepetitionPeriodItemsActive(true);
    field.SetRepetitionPeriodItems(TQvFieldPeriodItems{1, 3, 5});
  }
  field.SetRepetitionEndType(static_cast<TQvFieldRepetitionEndType>(random() % 3));
  field.SetBeforeActive(i % 2 == 0);
  field.SetBeforeRelativeNumber(15);
  field.SetBeforeRelativeType(qvfptMinutes);
  field.SetCathegory(Cathegories[i % 4]);
  // The line break, the non-ASCII letters and the angle brackets make the writers encode and
  // escape, as the ampersand in one category does.
  field.SetDescription(QStringLiteral("Událost č. %1: zavolat panu Čermákovi\r\n"
                                      "a připomenout schůzku „v úterý“ <důležité>.")
                           .arg(i));
  field.SetAutoShowDetails(i % 3 == 0);
}

} // namespace

std::unique_ptr<TQvFiles> GenerateProject(int events) {
  auto project = std::make_unique<TQvFiles>();
  TQvFile *database = project->Add();
  std::mt19937 random(12345);
  for (int i = 0; i < events; ++i) {
    TQvField *field = project->Fields()->Add();
    field->SetFileID(database->ID());
    FillEvent(*field, i, random);
  }
  return project;
}
