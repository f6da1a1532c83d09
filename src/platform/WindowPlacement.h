#pragma once
// Where windows open: wholly on the usable area of a screen (without its panels), and a window
// that belongs to another centred over it.
#include <QMargins>

class QWidget;

namespace Platform {

// The window manager's frame around the window; before the window has been on screen it is not
// known yet, and the frame of another window of the program stands in for it. Null when no
// window of the program is framed.
QMargins FrameMargins(const QWidget *AWindow);

// A window larger than the usable area of its screen is made smaller, as far as its minimum
// size allows; a window the program has placed itself is moved in wholly, frame included.
// Where the window manager chooses the spot, it keeps that choice.
void KeepOnScreen(QWidget *AWindow);

// Puts the window's centre on the owner's, then keeps it on the screen.
void CentreOver(QWidget *AWindow, const QWidget *AOwner);

} // namespace Platform
