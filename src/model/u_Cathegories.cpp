/*
 * Keeps a use count per category text, finding entries by linear scan: registering finds or
 * appends an entry and raises its count, unregistering lowers it and deletes the entry at exactly
 * zero.
 */
#include "u_Cathegories.h"

#include <stdexcept>

TQvCathegory *TQvCathegories::GetItem(int Index) const {
  if (Index < 0 || Index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[static_cast<size_t>(Index)].get();
}

// Entries are held by pointer, so the returned address stays valid while the list grows.
TQvCathegory *TQvCathegories::Add() {
  FItems.push_back(std::make_unique<TQvCathegory>());
  return FItems.back().get();
}

TQvCathegory *TQvCathegories::Find(const QString &Text) const {
  for (const auto &item : FItems)
    if (item->Text() == Text)
      return item.get();
  return nullptr;
}

void TQvCathegories::Delete(const QString &Text) {
  // Runs backwards, so an erase shifts only entries already checked.
  for (auto i = FItems.size(); i-- > 0;)
    if (FItems[i]->Text() == Text)
      FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
}

void TQvCathegories::RegisterCathegory(const QString &Text, int Uses) {
  TQvCathegory *entry = Find(Text);
  if (!entry) {
    entry = Add();
    entry->SetText(Text);
  }
  entry->SetCount(entry->Count() + Uses);
}

void TQvCathegories::UnregisterCathegory(const QString &Text) {
  TQvCathegory *entry = Find(Text);
  if (!entry)
    return;
  entry->SetCount(entry->Count() - 1);
  if (entry->Count() == 0)
    Delete(Text);
}
