#pragma once
// The registry of the category texts in use: one entry per distinct text with the number of
// events that carry it. The main window's category list and the editor's category box read the
// entries in the order in which the texts first appeared.
#include <QString>
#include <memory>
#include <vector>

class TQvCathegory {
public:
  const QString &Text() const { return FText; }
  void SetText(const QString &value) { FText = value; }
  int Count() const { return FCount; }
  void SetCount(int value) { FCount = value; }

private:
  QString FText;
  int FCount = 0;
};

class TQvCathegories {
public:
  TQvCathegories() = default;
  TQvCathegories(const TQvCathegories &) = delete;
  TQvCathegories &operator=(const TQvCathegories &) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TQvCathegory *GetItem(int Index) const;
  TQvCathegory *Items(int Index) const { return GetItem(Index); }

  // Appends an entry with an empty text and a count of 0.
  TQvCathegory *Add();
  // The first entry whose text equals exactly (case-sensitive); nullptr when there is none.
  TQvCathegory *Find(const QString &Text) const;
  // Removes every entry with that text.
  void Delete(const QString &Text);

  // One more event (or Uses more) uses the text; the first use creates its entry at the end.
  void RegisterCathegory(const QString &Text, int Uses = 1);
  // One event less uses the text; the entry goes when nobody uses it any more.
  void UnregisterCathegory(const QString &Text);

private:
  std::vector<std::unique_ptr<TQvCathegory>> FItems;
};
