// Loading and saving a database against the bare costs underneath: the same file parsed by
// pugixml alone, and the same bytes written with one plain write, once without and once with
// an fsync (a save syncs its temporary file before renaming it, so that a crash leaves the old
// or the new file whole; the synced write shows how much of a save's wall time the sync is).
// The CPU column is the calling thread's time, so a save's own work shows apart from the
// waiting for the disk. Also a changed-only save after one edit, one that meets another copy's
// save, the change check, and the load of a project of many small databases.
#include "BenchSupport.h"
#include "StorageData.h"

#include "u_FieldXml.h"
#include "u_Files.h"
#include "u_XmlFile.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct TPrepared {
  explicit TPrepared(int events)
      : Project(GenerateProject(events)), Database(Dir.filePath("db.kld")) {
    Project->GetItem(0)->SetFileName(Database);
    Project->SaveToFile(Dir.filePath("project.klp"), false);
    Bytes = ReadAll(Database);
  }

  QTemporaryDir Dir;
  std::unique_ptr<TQvFiles> Project;
  QString Database;
  QByteArray Bytes;
  // Counts the edits across repetitions, so every edit changes the description and every save
  // after it has something to write.
  int Edits = 0;
};

void BM_LoadDatabase(benchmark::State &state) {
  TPrepared &p = Prepared<TPrepared>(state);
  TQvFiles project;
  TQvFile *database = project.Add();
  for (auto _ : state)
    database->LoadFromFile(p.Database);
  Finish(state);
}

void BM_PugixmlParseOnly(benchmark::State &state) {
  TPrepared &p = Prepared<TPrepared>(state);
  for (auto _ : state) {
    XmlFile::TDocument document;
    XmlFile::Load(document, p.Database);
    benchmark::DoNotOptimize(document.Root());
  }
  Finish(state);
}

void BM_SaveDatabase(benchmark::State &state) {
  TPrepared &p = Prepared<TPrepared>(state);
  for (auto _ : state)
    p.Project->GetItem(0)->SaveToFile(QString(), false);
  Finish(state);
}

void PlainWriteOfDatabase(benchmark::State &state, bool sync) {
  TPrepared &p = Prepared<TPrepared>(state);
  const QString name = p.Dir.filePath("plain.kld");
  for (auto _ : state)
    PlainWrite(name, p.Bytes, sync);
  Finish(state);
}

void BM_PlainWrite(benchmark::State &state) {
  PlainWriteOfDatabase(state, false);
}

void BM_PlainWriteSynced(benchmark::State &state) {
  PlainWriteOfDatabase(state, true);
}

void BM_ChangedOnlySaveAfterOneEdit(benchmark::State &state) {
  TPrepared &p = Prepared<TPrepared>(state);
  TQvField *field = p.Project->Fields()->GetItem(0);
  for (auto _ : state) {
    field->SetDescription(QStringLiteral("Úprava %1").arg(++p.Edits));
    p.Project->SaveToFile(QString(), true);
  }
  Finish(state);
}

// A project of many small databases, every tenth named a second time by a symbolic link.
struct TManyDatabases {
  explicit TManyDatabases(int databases) {
    QByteArray entries;
    for (int i = 0; i < databases; ++i) {
      const QString name = QStringLiteral("db%1.kld").arg(i);
      PlainWrite(Dir.filePath(name), "<?xml version=\"1.0\"?>\r\n<Fields/>\r\n");
      entries += "<File><FileName>" + name.toUtf8() + "</FileName></File>\r\n";
      if (i % 10 == 0) {
        const QString link = QStringLiteral("link%1.kld").arg(i);
        QFile::link(Dir.filePath(name), Dir.filePath(link));
        entries += "<File><FileName>" + link.toUtf8() + "</FileName></File>\r\n";
      }
    }
    PlainWrite(Project, "<?xml version=\"1.0\"?>\r\n<Files>\r\n" + entries + "</Files>\r\n");
  }

  QTemporaryDir Dir;
  QString Project = Dir.filePath("project.klp");
};

void BM_LoadManyDatabases(benchmark::State &state) {
  TManyDatabases &p = Prepared<TManyDatabases>(state);
  for (auto _ : state) {
    TQvFiles project;
    project.LoadFromFile(p.Project);
    benchmark::DoNotOptimize(project.Count());
  }
  Finish(state);
}

// Another copy saved an edit of one event since our last save: our save of an edit of another
// event puts ours onto their version, event by event, and writes the result. Only our save is
// timed.
void BM_SaveMeetingAnotherCopysSave(benchmark::State &state) {
  TPrepared &p = Prepared<TPrepared>(state);
  TQvFiles other;
  other.LoadFromFile(p.Project->FileName());
  for (auto _ : state) {
    state.PauseTiming();
    const QString edit = QStringLiteral("Úprava %1").arg(++p.Edits);
    other.Fields()->GetItem(other.Fields()->Count() - 1)->SetDescription(edit);
    other.SaveToFile(QString(), true);
    state.ResumeTiming();
    p.Project->Fields()->GetItem(0)->SetDescription(edit);
    p.Project->SaveToFile(QString(), true);
  }
  Finish(state);
}

void BM_CheckFileChange(benchmark::State &state) {
  TPrepared &p = Prepared<TPrepared>(state);
  for (auto _ : state) {
    bool error = false, autoReload = false;
    benchmark::DoNotOptimize(p.Project->CheckFileChange(error, autoReload));
  }
  Finish(state);
}

BENCHMARK(BM_LoadDatabase)->Apply(OverEventCounts);
BENCHMARK(BM_PugixmlParseOnly)->Apply(OverEventCounts);
BENCHMARK(BM_SaveDatabase)->Apply(OverEventCounts);
BENCHMARK(BM_PlainWrite)->Apply(OverEventCounts);
BENCHMARK(BM_PlainWriteSynced)->Apply(OverEventCounts);
BENCHMARK(BM_ChangedOnlySaveAfterOneEdit)->Apply(OverEventCounts);
BENCHMARK(BM_SaveMeetingAnotherCopysSave)->Apply(OverEventCounts);
BENCHMARK(BM_CheckFileChange)->Apply(OverEventCounts);
BENCHMARK(BM_LoadManyDatabases)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
