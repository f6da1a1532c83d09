#pragma once
// The program's icon: one picture for every window and, installed under its name in the user's
// icon theme, for the desktop entry and the program's file types.
#include <QByteArray>
#include <QIcon>
#include <QString>

namespace Platform {

QIcon ApplicationIcon();
// The name the desktop looks the icon up by ("Icon=" of a desktop entry, a MIME type's icon).
QString ApplicationIconName();
// The picture as an SVG file, for installing into the icon theme.
QByteArray ApplicationIconSvg();

} // namespace Platform
