// CheckedVector belongs to the dictionary classes; the plug-ins carry its
// failure function (see dictinfo's carried members).
#ifndef CHECKEDVECTOR_H
#define CHECKEDVECTOR_H

#include "dictcheckedvector.h"

#endif
