#pragma once
// The message-box service shown as real dialogs with Czech buttons.

namespace Platform {
// Installs QMessageBox-based boxes as the program's message-box handler.
void InstallQtMessageBoxes();
} // namespace Platform
