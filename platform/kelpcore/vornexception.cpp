#include "vornexception.h"

void VornException::throwThis() const { throw *this; }
void VornRecoverableException::throwThis() const { throw *this; }
void VornParserException::throwThis() const { throw *this; }
void VornConversionException::throwThis() const { throw *this; }
void VornFatalException::throwThis() const { throw *this; }
