#pragma once
// Qt's own parts of the windows (file dialogs, the calendar, the text boxes' context menus,
// standard buttons) speak the language of the rest of the program: Czech. The program's texts
// are its own and never pass through this.
#include <QLibraryInfo>
#include <QString>

namespace Platform {

// Makes Czech the toolkit's locale (month and day names of the calendar) and installs Qt's
// translation "qtbase_cs" from AFolder in the running application. A desktop without the
// translation keeps the toolkit's English texts: false, and the program runs on.
bool InstallToolkitTranslation(
    const QString &AFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));

} // namespace Platform
