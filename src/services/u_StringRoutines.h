#pragma once
// Date, version and number routines used across the program.
#include "u_DateTime.h"

#include <QString>
#include <cstdint>

// The day of ADate at the time of day of ATime, on either side of 30.12.1899.
TDateTime CombineDateTime(TDateTime ADate, TDateTime ATime);
// Negative when A is older than B, 0 when they count as equal, positive when A is newer.
int CompareVersions(const QString &A, const QString &B);
// CompareVersions of the running program's version with V.
int CompareWithAppVersion(const QString &V);
// The text from APos (1-based) up to the next ASeparator; true when a separator was found.
bool NextToken(const QString &AText, const QString &ASeparator, int &APos, QString &AToken);
// Decimal, or hexadecimal after "$", "x" or "0x"; leading blanks and a sign allowed.
std::int64_t StrToInt64Ex(const QString &AText, bool AUseDefault, std::int64_t ADefault);
// The link time stamp of an executable in UTC, or 0 when it is before 1994.
TDateTime GetLinkTimeStamp(const QString &AFileName);
TDateTime GetAppLinkTimeStamp();
// A link time stamp (seconds since 1970, UTC) as a date-time, 0 before 1994.
TDateTime LinkTimeStampToDateTime(std::uint32_t ASeconds);
