// Exhausted memory on demand, for the tests of what a worker makes of it. A
// test binary that links failingnew.cpp has every form of the global
// operator new and delete replaced: failNewAt(n) makes the n-th allocation
// from then on throw std::bad_alloc (that one only), as an exhausted heap
// would. The plug-ins loaded into the process allocate through the same
// operators.
//
//   for (uint64_t n = 1;; ++n) {
//       ...set up, not armed...
//       failNewAt(n);
//       ...the calls under test...
//       const bool failed = newFailed();
//       failNewAt(0);
//       if (!failed) break;   // the calls need fewer than n allocations
//       ...check the outcome...
//   }
#ifndef FAILINGNEW_H
#define FAILINGNEW_H

#include <cstdint>

// Arms the n-th allocation from now to fail (0: none).
void failNewAt(uint64_t n);
// Whether the armed allocation came, and failed, since the last failNewAt.
bool newFailed();
// The blocks allocated through operator new and not yet deleted.
int64_t liveAllocations();

#endif
