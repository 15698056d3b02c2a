// Clang's thread-safety attributes, under names of our own, so that lock and
// thread rules are checked by the compiler (-Wthread-safety) instead of
// written as prose. Any file may include it. Under other compilers every
// macro is empty.
//
//   WLock m_Lock;
//   int m_Count QV_GUARDED_BY(m_Lock);        // read or written with m_Lock held
//   WLock m_Inner QV_ACQUIRED_AFTER(m_Lock);  // taken only after m_Lock
//   void Bump() QV_REQUIRES(m_Lock);          // callers hold m_Lock
#pragma once

#if defined(__clang__)
#define QV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QV_THREAD_ANNOTATION(x)
#endif

// On a class: its objects are a capability ("mutex", "thread").
#define QV_CAPABILITY(name) QV_THREAD_ANNOTATION(capability(name))
// On a class: an object that holds a capability for its lifetime.
#define QV_SCOPED_CAPABILITY QV_THREAD_ANNOTATION(scoped_lockable)

// On a field: reading or writing it needs the capability.
#define QV_GUARDED_BY(x) QV_THREAD_ANNOTATION(guarded_by(x))
// On a pointer field: what it points to needs the capability.
#define QV_PT_GUARDED_BY(x) QV_THREAD_ANNOTATION(pt_guarded_by(x))
// On a lock field: the order in which locks are taken.
#define QV_ACQUIRED_BEFORE(...) QV_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define QV_ACQUIRED_AFTER(...) QV_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))

// On a function: the caller holds the capability / must not hold it.
#define QV_REQUIRES(...) QV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define QV_EXCLUDES(...) QV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// On a function: it takes / lets go of / tries to take the capability.
#define QV_ACQUIRE(...) QV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define QV_RELEASE(...) QV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define QV_TRY_ACQUIRE(...) QV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// On a function: it checks at run time that the capability is held, and
// the analysis takes it as held afterwards.
#define QV_ASSERT_CAPABILITY(x) QV_THREAD_ANNOTATION(assert_capability(x))
// On a function: it returns the capability named.
#define QV_RETURN_CAPABILITY(x) QV_THREAD_ANNOTATION(lock_returned(x))
// On a function whose locking the analysis cannot follow; say why beside it.
#define QV_NO_THREAD_SAFETY_ANALYSIS QV_THREAD_ANNOTATION(no_thread_safety_analysis)
