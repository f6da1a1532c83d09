#include "u_FileMerge.h"

#include "u_FieldXml.h"
#include "u_Parallel.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>

namespace FileMerge {

namespace {

using TState = TEventState;

TDateTime StoredTime(TDateTime value) {
  TDateTimeParts parts = DateTime::Decode(value);
  parts.MilliSecond = 0;
  return DateTime::EncodeDateTime(parts);
}

// An event as the file keeps it: its times to the second, its repetition flag as written, and no
// database, which each copy numbers on its own.
TState Stored(TState state) {
  TQvFieldValues &v = state.Values;
  v.FileID = -1;
  v.RepetitionActive = v.RepetitionActive && v.RepetitionPeriodType != qvfptNone;
  for (TDateTime *time : {&v.TaskTime, &v.RepetitionEndTime, &v.BeforeAbsoluteTime,
                          &v.AfterAbsoluteTime, &state.RemindTime})
    *time = StoredTime(*time);
  return state;
}

TState StateOf(const TQvField &field) {
  return Stored(TState::Of(field));
}

TState StateOf(const TBaseEvent &event) {
  return Stored(event.State);
}

// What tells the events apart most often, so equal hashes are rare among unequal events.
struct TStateHash {
  size_t operator()(const TState &state) const {
    return qHashMulti(0, state.Description, state.Cathegory, state.Values.TaskTime,
                      state.RemindTime);
  }
};

// Their events by state; each is handed out once, the first in file order first.
class TTheirEvents {
public:
  explicit TTheirEvents(const std::vector<TState> &states) {
    for (int i = 0; i < static_cast<int>(states.size()); ++i)
      FByState[states[static_cast<size_t>(i)]].Items.push_back(i);
  }
  int Take(const TState &state) {
    const auto found = FByState.find(state);
    if (found == FByState.end() || found->second.Next == found->second.Items.size())
      return -1;
    return found->second.Items[found->second.Next++];
  }

private:
  struct TEqual {
    std::vector<int> Items;
    size_t Next = 0;
  };
  std::unordered_map<TState, TEqual, TStateHash> FByState;
};

// An event both copies changed is one of ours changed here whose base state they no longer hold.
// Their changed version is then one of their events that our base does not know; which one can
// only be guessed from what the two versions still share. It is taken to be their event that kept
// the description and the category (they moved it, postponed it, changed its repetition or
// warning), or else one that kept every value but the description (they only retitled it); each
// event of theirs stands for one of ours at most. Where none fits, they deleted it, or changed it
// past recognition, and nothing is claimed: ours is kept, and so is whatever of theirs is new.
class TChangedThere {
public:
  TChangedThere(const std::vector<TState> &states, const std::vector<bool> &known) {
    // Handed out from the back, the first in file order first.
    for (int i = static_cast<int>(states.size()); i-- > 0;) {
      if (known[static_cast<size_t>(i)])
        continue;
      const TState &state = states[static_cast<size_t>(i)];
      FByText[{state.Description, state.Cathegory}].push_back(i);
      FByRest[Untitled(state)].push_back(i);
    }
  }
  bool Claim(const TState &base) {
    return Claim(FByText, {base.Description, base.Cathegory}) || Claim(FByRest, Untitled(base));
  }

private:
  static TState Untitled(TState state) {
    state.Description = 0;
    return state;
  }
  template <typename Map> bool Claim(Map &map, const typename Map::key_type &key) {
    const auto found = map.find(key);
    if (found == map.end())
      return false;
    std::vector<int> &candidates = found->second;
    while (!candidates.empty() && FClaimed.contains(candidates.back()))
      candidates.pop_back();
    if (candidates.empty())
      return false;
    FClaimed.insert(candidates.back());
    candidates.pop_back();
    return true;
  }

  using TText = std::pair<size_t, size_t>;
  struct TTextHash {
    size_t operator()(const TText &text) const { return qHashMulti(0, text.first, text.second); }
  };
  std::unordered_map<TText, std::vector<int>, TTextHash> FByText;
  std::unordered_map<TState, std::vector<int>, TStateHash> FByRest;
  QSet<int> FClaimed;
};

// A base event whose match among theirs stands for an event changed here.
constexpr std::uint64_t ChangedSinceBase = std::numeric_limits<std::uint64_t>::max();

enum class TFate { Unchanged, Changed, Deleted };

struct TBaseMatch {
  TFate Fate = TFate::Unchanged;
  const TQvField *Ours = nullptr;
  int Theirs = -1;
  bool SameChange = false;
};

class TMerger {
public:
  TMerger(TQvFields &fields, int fileID, const TBase &base, const TQvFields &theirs)
      : FFields(fields), FFileID(fileID), FBase(base), FTheirs(theirs) {}

  TMergeResult Run(const TQvFieldOnChange &onChange) {
    for (int i = 0; i < FTheirs.Count(); ++i)
      FTheirStates.push_back(StateOf(*FTheirs.Items(i)));
    FOwner.assign(FTheirStates.size(), -1);
    MatchBase();
    TMergeResult result;
    ClaimChangedThere(result.KeptTwice);
    DropChangedThere();
    Apply(result.Base, onChange);
    return result;
  }

private:
  // Each base event finds its first equal event of theirs, in file order; one changed here may
  // meet the very change they made too.
  void MatchBase() {
    std::unordered_map<int, const TQvField *> ours;
    for (const TQvField *field : EventsOfFile(FFields, FFileID))
      ours.emplace(field->ID(), field);
    TTheirEvents theirs(FTheirStates);
    FMatches.resize(FBase.size());
    for (size_t b = 0; b < FBase.size(); ++b) {
      TBaseMatch &match = FMatches[b];
      const auto found = ours.find(FBase[b].ID);
      match.Ours = found == ours.end() ? nullptr : found->second;
      FBaseStates.push_back(StateOf(FBase[b]));
      match.Fate = Fate(FBase[b], FBaseStates.back(), match.Ours);
      match.Theirs = theirs.Take(FBaseStates.back());
    }
    for (TBaseMatch &match : FMatches) {
      if (match.Fate == TFate::Changed && match.Theirs < 0) {
        match.Theirs = theirs.Take(StateOf(*match.Ours));
        match.SameChange = match.Theirs >= 0;
      }
    }
    for (size_t b = 0; b < FMatches.size(); ++b)
      if (FMatches[b].Theirs >= 0)
        FOwner[static_cast<size_t>(FMatches[b].Theirs)] = static_cast<int>(b);
  }

  static TFate Fate(const TBaseEvent &base, const TState &state, const TQvField *ours) {
    if (!ours)
      return TFate::Deleted;
    if (ours->ChangeCount() == base.ChangeCount || StateOf(*ours) == state)
      return TFate::Unchanged;
    return TFate::Changed;
  }

  void ClaimChangedThere(QStringList &keptTwice) {
    std::vector<bool> known(FOwner.size());
    for (size_t t = 0; t < FOwner.size(); ++t)
      known[t] = FOwner[t] >= 0;
    std::optional<TChangedThere> changedThere;
    for (size_t b = 0; b < FMatches.size(); ++b) {
      const TBaseMatch &match = FMatches[b];
      if (match.Fate != TFate::Changed || match.Theirs >= 0)
        continue;
      if (!changedThere)
        changedThere.emplace(FTheirStates, known);
      if (changedThere->Claim(FBaseStates[b]))
        keptTwice << match.Ours->Description();
    }
  }

  // Ours unchanged here that they changed or deleted: their version holds whatever became of it.
  void DropChangedThere() {
    QSet<int> doomed;
    for (const TBaseMatch &match : FMatches)
      if (match.Fate == TFate::Unchanged && match.Theirs < 0)
        doomed.insert(match.Ours->ID());
    if (!doomed.isEmpty())
      FFields.DeleteWhere([&doomed](const TQvField &field) { return doomed.contains(field.ID()); });
  }

  // Their events that no base event stands for come in; the base follows their file order.
  void Apply(TBase &base, const TQvFieldOnChange &onChange) {
    for (size_t t = 0; t < FOwner.size(); ++t) {
      const TQvField &their = *FTheirs.Items(static_cast<int>(t));
      TBaseEvent event{-1, 0, TState::Of(their)};
      if (FOwner[t] < 0) {
        const TQvField *added = Add(their, onChange);
        event.ID = added->ID();
        event.ChangeCount = added->ChangeCount();
      } else {
        const TBaseMatch &match = FMatches[static_cast<size_t>(FOwner[t])];
        event.ID = FBase[static_cast<size_t>(FOwner[t])].ID;
        if (match.Ours)
          event.ChangeCount = match.Fate == TFate::Changed && !match.SameChange
                                  ? ChangedSinceBase
                                  : match.Ours->ChangeCount();
      }
      base.push_back(std::move(event));
    }
  }

  const TQvField *Add(const TQvField &their, const TQvFieldOnChange &onChange) {
    TQvFieldValues values = their.Values();
    values.FileID = FFileID;
    TQvField *field = FFields.Add();
    field->Assign(values);
    field->SetRemindTime(their.RemindTime());
    field->SetOnChange(onChange);
    return field;
  }

  TQvFields &FFields;
  const int FFileID;
  const TBase &FBase;
  const TQvFields &FTheirs;
  std::vector<TState> FTheirStates;
  std::vector<TState> FBaseStates;
  std::vector<TBaseMatch> FMatches;
  // The base event each of theirs stands for; -1 for one new to our base.
  std::vector<int> FOwner;
};

} // namespace

std::vector<const TQvField *> EventsOfFile(const TQvFields &fields, int AFileID) {
  std::vector<const TQvField *> events;
  const int count = fields.Count();
  for (int i = 0; i < count; ++i) {
    const TQvField *field = fields.Items(i);
    if (field->FileID() == AFileID)
      events.push_back(field);
  }
  return events;
}

// Taken at every load and save, so side by side: the events lie scattered over the heap, and
// one core waiting for each in turn would make a load of many events measurably slower.
TEventState TEventState::Of(const TQvField &field) {
  const TQvFieldValues &v = field.Values();
  TEventState state;
  TQvFieldValues &s = state.Values;
  s.FileID = v.FileID;
  s.TaskTime = v.TaskTime;
  s.AutoShowDetails = v.AutoShowDetails;
  s.RepetitionActive = v.RepetitionActive;
  s.RepetitionPeriodNumber = v.RepetitionPeriodNumber;
  s.RepetitionPeriodType = v.RepetitionPeriodType;
  s.RepetitionPeriodItemsActive = v.RepetitionPeriodItemsActive;
  s.RepetitionPeriodItems = v.RepetitionPeriodItems;
  s.RepetitionPeriodEndOfMonth = v.RepetitionPeriodEndOfMonth;
  s.RepetitionEndType = v.RepetitionEndType;
  s.RepetitionEndCount = v.RepetitionEndCount;
  s.RepetitionEndTime = v.RepetitionEndTime;
  s.BeforeActive = v.BeforeActive;
  s.BeforeType = v.BeforeType;
  s.BeforeRelativeNumber = v.BeforeRelativeNumber;
  s.BeforeRelativeType = v.BeforeRelativeType;
  s.BeforeAbsoluteTime = v.BeforeAbsoluteTime;
  s.AfterActive = v.AfterActive;
  s.AfterType = v.AfterType;
  s.AfterRelativeNumber = v.AfterRelativeNumber;
  s.AfterRelativeType = v.AfterRelativeType;
  s.AfterAbsoluteTime = v.AfterAbsoluteTime;
  state.Description = qHash(v.Description);
  state.Cathegory = qHash(v.Cathegory);
  state.RemindTime = field.RemindTime();
  return state;
}

void TBaseNoter::Begin(size_t count) {
  FBase.clear();
  Parallel::ResizeFresh(FBase, count);
}

void TBaseNoter::Written(size_t index, const TQvField &field) {
  FBase[index] = {field.ID(), field.ChangeCount(), TEventState::Of(field)};
}

TBase NoteBase(const std::vector<const TQvField *> &events) {
  constexpr size_t chunk = 4096;
  TBase base;
  Parallel::ResizeFresh(base, events.size());
  Parallel::ForEach((events.size() + chunk - 1) / chunk, Parallel::CoreCount(),
                    [&](size_t piece, size_t) {
                      const size_t end = std::min(events.size(), (piece + 1) * chunk);
                      for (size_t i = piece * chunk; i < end; ++i) {
                        if (i + PrefetchDistance < end)
                          PrefetchField(*events[i + PrefetchDistance]);
                        if (i + PrefetchDistance / 2 < end)
                          PrefetchFieldTexts(*events[i + PrefetchDistance / 2]);
                        const TQvField &field = *events[i];
                        base[i] = {field.ID(), field.ChangeCount(), TEventState::Of(field)};
                      }
                    });
  return base;
}

TMergeResult Merge(TQvFields &fields, int AFileID, const TBase &base,
                   FieldXml::TDatabaseRead &theirs, const QString &AFileName,
                   const TQvFieldOnChange &AOnChange) {
  TQvFields scratch;
  FieldXml::LoadFromDocument(scratch, theirs, AFileName, AFileID, {});
  return TMerger(fields, AFileID, base, scratch).Run(AOnChange);
}

} // namespace FileMerge
