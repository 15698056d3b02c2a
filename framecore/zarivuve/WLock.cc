#include "WLock.h"

#include <cerrno>

namespace ZARIVUVE {

WLock::WLock() {
    pthread_mutexattr_init(&m_Attr);
    pthread_mutexattr_settype(&m_Attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &m_Attr);
}

WLock::~WLock() {
    pthread_mutex_destroy(&m_Mutex);
    pthread_mutexattr_destroy(&m_Attr);
}

int WLock::Lock() {
    int rc;
    do {
        rc = pthread_mutex_lock(&m_Mutex);
    } while (rc == EINTR);
    return rc;
}

int WLock::UnLock() {
    int rc;
    do {
        rc = pthread_mutex_unlock(&m_Mutex);
    } while (rc == EINTR);
    return rc;
}

bool WLock::TryLock() {
    int rc;
    do {
        rc = pthread_mutex_trylock(&m_Mutex);
    } while (rc == EINTR);
    return rc == 0;
}

}  // namespace ZARIVUVE
