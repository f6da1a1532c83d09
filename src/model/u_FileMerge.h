#pragma once
// Two copies of the program may change one database between the times each reads and writes it.
// The file holds no event IDs, so an event is known by what it stores: a database notes, at every
// load and save, the stored state of each of its events and how often the event had changed by
// then (its base). When another program's version of the file meets changes of ours, the events
// of ours that were added, deleted or changed since the base are applied onto theirs, event by
// event, and nothing of either is lost.
#include "u_Field.h"
#include "u_FieldXml.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace FileMerge {

// What an event stores, its texts by their hashes: the base is noted at every load and save, and
// a copy of every text would cost a load of many events more than the rest of the base.
struct TEventState {
  TQvFieldValues Values; // without its texts
  size_t Description = 0;
  size_t Cathegory = 0;
  TDateTime RemindTime = 0;
  bool operator==(const TEventState &) const = default;
  static TEventState Of(const TQvField &field);
};

// One event as the base holds it: what it stored, read or written, and its count of changes then.
struct TBaseEvent {
  int ID = -1;
  std::uint64_t ChangeCount = 0;
  TEventState State;
};
using TBase = std::vector<TBaseEvent>;

// The base of events just read.
TBase NoteBase(const std::vector<const TQvField *> &events);
// The base of the events a save writes, noted as each is written.
class TBaseNoter : public FieldXml::TWrittenVisitor {
public:
  void Begin(size_t count) override;
  void Written(size_t index, const TQvField &field) override;
  TBase Take() { return std::move(FBase); }

private:
  TBase FBase;
};
// The events of database AFileID, in list order.
std::vector<const TQvField *> EventsOfFile(const TQvFields &fields, int AFileID);

struct TMergeResult {
  // What the events in memory now stand for in their version: the base the next merge starts
  // from when the merged events do not reach the file.
  TBase Base;
  // The descriptions of the events that both copies changed, each now kept in both versions.
  QStringList KeptTwice;
};

// Puts their version of database AFileID into the list with our changes since base applied: our
// events that stay keep their IDs, theirs come in as new events with AOnChange as their handler.
TMergeResult Merge(TQvFields &fields, int AFileID, const TBase &base,
                   FieldXml::TDatabaseRead &theirs, const QString &AFileName,
                   const TQvFieldOnChange &AOnChange);

} // namespace FileMerge
