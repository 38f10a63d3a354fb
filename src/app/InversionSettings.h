#pragma once
// The inversion settings live with the inversion; the main window holds one instance.
#include "inversion/InversionSettings.h"
