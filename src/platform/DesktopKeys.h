#pragma once
// Keys that every window of the program answers as a desktop user expects of any window, whatever
// kind of window it is: Enter presses the focused button, and Alt+Down or F4 opens a date box's
// calendar, as they open a drop-down list. A focused button that is hidden hands the focus to
// its window's default button, so Enter never lands on a button the user did not pick.

namespace Platform {

// Takes these keys for all windows of the running application; a second call changes nothing.
void InstallDesktopKeys();

} // namespace Platform
