// Loading and saving a database against the bare costs underneath: the same file parsed by
// pugixml alone, and the same bytes written with one plain write, once without and once with
// an fsync (a save syncs its temporary file before renaming it, so that a crash leaves the old
// or the new file whole; the synced write shows how much of a save's wall time the sync is).
// The CPU column is the calling thread's time, so a save's own work shows apart from the
// waiting for the disk. Also a changed-only save after one edit and the change check.
#include "BenchSupport.h"
#include "StorageData.h"

#include "u_FieldXml.h"
#include "u_Files.h"
#include "u_XmlFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <unistd.h>

namespace {

struct TPrepared {
  QTemporaryDir Dir;
  std::unique_ptr<TQvFiles> Project;
  QString Database;
  QByteArray Bytes;
  // Counts the edits across repetitions, so every edit changes the description and every save
  // after it has something to write.
  int Edits = 0;
};

TPrepared &Prepared(int events) {
  static std::map<int, std::unique_ptr<TPrepared>> cache;
  auto &slot = cache[events];
  if (!slot) {
    slot = std::make_unique<TPrepared>();
    slot->Project = GenerateProject(events);
    slot->Database = slot->Dir.filePath("db.kld");
    slot->Project->GetItem(0)->SetFileName(slot->Database);
    slot->Project->SaveToFile(slot->Dir.filePath("project.klp"), false);
    slot->Bytes = ReadAll(slot->Database);
  }
  return *slot;
}

void BM_LoadDatabase(benchmark::State &state) {
  TPrepared &p = Prepared(static_cast<int>(state.range(0)));
  TQvFiles project;
  TQvFile *database = project.Add();
  for (auto _ : state)
    database->LoadFromFile(p.Database);
  Finish(state);
}

void BM_PugixmlParseOnly(benchmark::State &state) {
  TPrepared &p = Prepared(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    XmlFile::TDocument document;
    XmlFile::Load(document, p.Database);
    benchmark::DoNotOptimize(document.Root());
  }
  Finish(state);
}

void BM_SaveDatabase(benchmark::State &state) {
  TPrepared &p = Prepared(static_cast<int>(state.range(0)));
  for (auto _ : state)
    p.Project->GetItem(0)->SaveToFile(QString(), false);
  Finish(state);
}

void PlainWrite(benchmark::State &state, bool sync) {
  TPrepared &p = Prepared(static_cast<int>(state.range(0)));
  const QString name = p.Dir.filePath("plain.kld");
  for (auto _ : state) {
    QFile file(name);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(p.Bytes);
    file.flush();
    if (sync)
      ::fsync(file.handle());
  }
  Finish(state);
}

void BM_PlainWrite(benchmark::State &state) {
  PlainWrite(state, false);
}

void BM_PlainWriteSynced(benchmark::State &state) {
  PlainWrite(state, true);
}

void BM_ChangedOnlySaveAfterOneEdit(benchmark::State &state) {
  TPrepared &p = Prepared(static_cast<int>(state.range(0)));
  TQvField *field = p.Project->Fields()->GetItem(0);
  for (auto _ : state) {
    field->SetDescription(QStringLiteral("Úprava %1").arg(++p.Edits));
    p.Project->SaveToFile(QString(), true);
  }
  Finish(state);
}

void BM_CheckFileChange(benchmark::State &state) {
  TPrepared &p = Prepared(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    bool error = false, autoReload = false;
    benchmark::DoNotOptimize(p.Project->CheckFileChange(error, autoReload));
  }
  Finish(state);
}

#define STORAGE_BENCHMARK(name)                                                                    \
  BENCHMARK(name)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity()

STORAGE_BENCHMARK(BM_LoadDatabase);
STORAGE_BENCHMARK(BM_PugixmlParseOnly);
STORAGE_BENCHMARK(BM_SaveDatabase);
STORAGE_BENCHMARK(BM_PlainWrite);
STORAGE_BENCHMARK(BM_PlainWriteSynced);
STORAGE_BENCHMARK(BM_ChangedOnlySaveAfterOneEdit);
STORAGE_BENCHMARK(BM_CheckFileChange);

} // namespace

BENCHMARK_MAIN();
