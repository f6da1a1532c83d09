#pragma once
// The release levels of the program's published versions, as the update check and the options
// dialog name and explain them: 200 alpha, 300 beta, 500 release candidate, 600 final.
#include <QString>

// The level's name; any other level as its number.
QString ReleaseTypeName(int Value);
// A sentence on what the level means; any other level as its number.
QString ReleaseTypeDescription(int Value);
