// Debug checks of the rules the code relies on (a lock held, a thread): on
// in every build type but Release and MinSizeRel, where they cost nothing.
// The build sets QV_DCHECK_IS_ON for every target (cmake option QV_DCHECKS);
// without it, the checks follow NDEBUG. Any file may include it.
#pragma once

#ifndef QV_DCHECK_IS_ON
#ifdef NDEBUG
#define QV_DCHECK_IS_ON 0
#else
#define QV_DCHECK_IS_ON 1
#endif
#endif

namespace ZARIVUVE {

// The calling thread's kernel id (never 0). Unlike a pthread_t, it is not
// handed to the next thread as soon as this one ends.
int CurrentThreadId();

// Reports the broken check on stderr and aborts.
[[noreturn]] void DCheckFailed(const char* file, int line, const char* function, const char* what);

}  // namespace ZARIVUVE

#if QV_DCHECK_IS_ON
#define QV_DCHECK(cond) ((cond) ? (void)0 : ::ZARIVUVE::DCheckFailed(__FILE__, __LINE__, __func__, #cond))
#else
// The condition is still compiled (so it cannot rot) but never evaluated.
#define QV_DCHECK(cond) ((void)sizeof(!(cond)))
#endif
