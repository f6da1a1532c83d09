#pragma once
// Stand-ins for the world around the web routines: message boxes answered from a script, and
// the network and desktop stand-ins every area shares.
#include "ScriptedBoxes.h"
#include "WebStandIns.h"


