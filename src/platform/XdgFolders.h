#pragma once
// The desktop names the user's folders in the XDG_* variables of the environment. A folder named
// by a relative path is no folder at all by the desktop's own rules: read as it stands, it would
// put the program's files under whatever folder the program happened to be started in.

namespace Platform {

// Takes every relative folder out of the XDG_* variables, so the program and everything it starts
// use the desktop's default in its place. Called first at start-up, while the program runs no
// other thread that could read the environment meanwhile.
void IgnoreRelativeXdgFolders();

} // namespace Platform
