#include "FileDialogs.h"

#include <QtTest>

using namespace Platform;

class tst_FileDialogs : public QObject {
  Q_OBJECT
private slots:
  void filterInQtSyntax_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    QTest::newRow("project")
        << u"Quorvan Kolibrant - Projekt (*.klp)|*.klp|Všechny soubory (*.*)|*.*"_qs
        << u"Quorvan Kolibrant - Projekt (*.klp);;Všechny soubory (*)"_qs;
    QTest::newRow("database") << u"Quorvan Kolibrant - Databáze (*.kld)|*.kld"_qs
                              << u"Quorvan Kolibrant - Databáze (*.kld)"_qs;
    QTest::newRow("description without patterns")
        << u"Text|*.txt;*.csv"_qs << u"Text (*.txt *.csv)"_qs;
    QTest::newRow("description naming several patterns")
        << u"Text (*.txt;*.csv)|*.txt;*.csv"_qs << u"Text (*.txt *.csv)"_qs;
    QTest::newRow("empty description") << u"|*.klp"_qs << u"*.klp"_qs;
    QTest::newRow("dangling description")
        << u"Projekt (*.klp)|*.klp|Zbytek"_qs << u"Projekt (*.klp)"_qs;
    QTest::newRow("empty") << QString() << QString();
  }
  void filterInQtSyntax() {
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    QCOMPARE(ToQtFilter(filter), qt);
  }

  void scriptedChooserAnswersAndIsReplaceable() {
    TFileDialogRequest seen;
    const FileDialogHandler before =
        SetFileDialogHandler([&seen](const TFileDialogRequest &request) {
          seen = request;
          return std::optional<TFileDialogResult>(TFileDialogResult{u"/tmp/a.klp"_qs, true});
        });
    QVERIFY(!before);
    TFileDialogRequest request;
    request.Kind = TFileDialogKind::Save;
    request.Title = u"Nový projekt"_qs;
    request.DefaultExt = u"klp"_qs;
    const auto chosen = ExecuteFileDialog(request);
    QVERIFY(chosen.has_value());
    QCOMPARE(chosen->FileName, u"/tmp/a.klp"_qs);
    QVERIFY(chosen->ReadOnly);
    QCOMPARE(seen.Title, u"Nový projekt"_qs);
    QVERIFY(seen.Kind == TFileDialogKind::Save);

    SetFileDialogHandler([](const TFileDialogRequest &) { return std::nullopt; });
    QVERIFY(!ExecuteFileDialog(request).has_value());
    SetFileDialogHandler(nullptr);
  }
};

QTEST_MAIN(tst_FileDialogs)
#include "tst_FileDialogs.moc"
