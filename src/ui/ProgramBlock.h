#pragma once
// The program block: sets the program's units up in their order, runs the message loop until the
// main window closes, and ends the run.
#include <functional>

class TfrmMain;

// Started, when given, is called once the start-up is done and before the message loop runs;
// the start-up benchmark watches the window from there.
int RunProgram(int argc, char *argv[], const std::function<void(TfrmMain &)> &Started = {});
