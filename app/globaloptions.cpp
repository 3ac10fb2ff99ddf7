/*
 * Defines the shared options: units start metric, gas defaults start empty.
 */
#include "app/globaloptions.h"

bool g_unitsSI = true;

QList<GasManagementDefault> g_gasManagementDefaults;
