#pragma once

// The window's options now live in app/windowsettings.h; this name stays for the files that still
// include it.
#include "app/windowsettings.h"
