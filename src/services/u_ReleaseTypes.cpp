/*
 * Turns a numeric release level into a display name and an explanation; both functions switch over
 * the same four codes, so a level added to one needs its case in the other.
 */
#include "u_ReleaseTypes.h"

QString ReleaseTypeName(int Value) {
  switch (Value) {
  case 200:
    return QStringLiteral("Alpha");
  case 300:
    return QStringLiteral("Beta");
  case 500:
    return QStringLiteral("Release Candidate (RC)");
  case 600:
    return QStringLiteral("Finální verze (Final)");
  // A level without a case still gives a readable text instead of an empty one: 400 comes back as
  // "400", here and in the description.
  default:
    return QString::number(Value);
  }
}

QString ReleaseTypeDescription(int Value) {
  switch (Value) {
  case 200:
    return QStringLiteral(
        "Alpha označuje verzi, která je ve stádiu vývoje. Neobsahuje všechny plánované funkce "
        "finální verze, případně jen jejich prototypy (mohou být například teprve v návrhu), "
        "jedná se tedy o velmi vhodné období pro diskusi a pro Vaše návrhy a představy.");
  case 300:
    return QStringLiteral("Beta verze již obsahuje vštšinu funkcí v jejich finální podobě, "
                          "vyžadují však podrobnější testování.");
  case 500:
    return QStringLiteral("Ve verzi Release Candidate jsou již všechny části hotové, některé "
                          "potřebují ještě závěrečné testování.");
  case 600:
    return QStringLiteral("Finální verze je určena k širokému použití.");
  default:
    return QString::number(Value);
  }
}
