#pragma once
// The same reminders written for this program (a project with one database) and for Remind, so
// both load the same work: in turn a one-time event with a 15-minute warning, a daily one with a
// 30-minute warning, a monthly and a yearly one, with Czech descriptions.
#include <QDate>
#include <QString>

struct TPeerFiles {
  QString Project;
  QString Database;
  QString Remind;
};

// A user's reminders are spread over the year around today, so about half of them are due, and
// their database lists them in no order (events come in over the years, and other programs
// write the file too); the other kind lies in the year that begins today, in the order in which
// this program saves them.
enum class TPeerKind { User, Ahead };

TPeerFiles WritePeerFiles(const QString &folder, int events, QDate today, TPeerKind kind);
