// The plug-in's global string memory functions. Nothing in the system calls
// them; they are exported for hosts that hand strings across the boundary.
// Their exported names encode their parameter types, so they keep C++ linkage.
#ifndef LUMOGPROCS_H
#define LUMOGPROCS_H

#define VORN_EXPORT_CPP __attribute__((visibility("default")))

// A zero-filled block of size bytes from malloc; size 0: the shared empty
// byte string. A failed malloc (or a negative size) throws VornParserException
// 0x4000153A "Cannot Allocate Memory" without a trace record.
VORN_EXPORT_CPP char* AllocateString(int size);
// The same in 16-bit units; count 0: the shared empty UTF-16 string.
VORN_EXPORT_CPP unsigned short* AllocateUnicodeString(int count);
// Gives a block back with free, unless it is the shared empty string (or null).
VORN_EXPORT_CPP void FreeString(char* block);
VORN_EXPORT_CPP void FreeUnicodeString(unsigned short* block);

// The shared empty byte string of the memory functions.
extern "C" VORN_EXPORT_CPP char* _Empty1;

#endif
