/*
 * Checks that LogAdd turns each kind of value into text for a replaceable global sink and returns
 * it unchanged, and that it can be called with no sink set.
 */
#include "u_Log.h"

#include <QTest>

// The log entry point: each value form writes "Text: Value" and hands the value back.
class TestLog : public QObject {
  Q_OBJECT
private slots:
  void valueForms();
  void entriesWithoutSinkAreDropped();
};

void TestLog::valueForms() {
  QStringList texts;
  // Keeps just the third string of each entry. The lambda refers to the local list, so the sink is
  // taken out before the final comparison.
  SetLogSink([&](const QString &, const QString &, const QString &t) { texts << t; });
  LogAdd(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("plain"));
  QCOMPARE(LogAdd(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("s"), "abc"),
           QStringLiteral("abc"));
  QCOMPARE(LogAdd(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("i"), -42), -42);
  // 9000000000 does not fit 32 bits, so a narrowed value would show here.
  QCOMPARE(LogAdd(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("big"),
                  std::int64_t{9000000000}),
           std::int64_t{9000000000});
  QCOMPARE(LogAdd(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("b"), true), true);
  const TDateTime t = DateTime::EncodeDateTime(2010, 10, 5, 14, 3, 7, 250);
  QCOMPARE(LogAdd(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("d"), t), t);
  SetLogSink(nullptr);
  QCOMPARE(texts, (QStringList{"plain", "s: abc", "i: -42", "big: 9000000000", "b: True",
                               "d: 05.10.2010 14:03:07.250"}));
}

void TestLog::entriesWithoutSinkAreDropped() {
  // Cleared here too, so that the result does not depend on an earlier test.
  SetLogSink(nullptr);
  LogAdd(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("dropped"));
  QCOMPARE(LogAdd(QStringLiteral("M"), QStringLiteral("L"), QStringLiteral("b"), false), false);
}

QTEST_GUILESS_MAIN(TestLog)
#include "tst_Log.moc"
