#pragma once
// The program's help: HTML pages shipped beside the program in the folder "help", one page per
// help context and a table of contents, opened in the user's browser.
#include <QString>

class QWidget;

namespace Platform {

// Help contexts of the windows.
enum : int {
  hcContents = 0,
  hcEditor = 1,
  hcOptions = 2,
  hcReminder = 3,
  hcMainWindow = 4,
};

// The page of a context, in the folder of UrlOpener.h's HelpFolder; an unknown context gives the
// table of contents.
QString HelpPageFileName(int AContext);

// Open the table of contents, or a window's page through the address opener of UrlOpener.h;
// false when the page is missing or nothing could be started. When nothing opens the page, an
// error box names its file.
bool ShowHelpContents();
bool ShowHelpContext(int AContext);

// F1 anywhere in the window opens the page of the window's "helpContext" property.
void InstallHelpKey(QWidget *AWindow);

} // namespace Platform
