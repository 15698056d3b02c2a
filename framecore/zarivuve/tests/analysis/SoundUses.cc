// expect: nothing
// Every way the tree holds its locks and threads, which the analysis must
// accept as it is.
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WThreadChecker.h"

class Queue {
public:
    void Push(int v) {
        ZARIVUVE::WMutexLock hold(m_Lock);
        m_nValue = v;
        m_bFull = true;
        m_Changed.NotifyAll();
    }
    int Pop() {
        ZARIVUVE::WMutexLock hold(m_Lock);
        while (!m_bFull) m_Changed.Wait(hold);
        m_bFull = false;
        const int v = m_nValue;
        // A callback runs without the lock, which is then taken again.
        hold.UnLock();
        Notify(v);
        hold.Lock();
        return v + m_nValue;
    }
    bool Peek(int& v) {
        if (!m_Lock.TryLock()) return false;
        v = m_nValue;
        m_Lock.UnLock();
        return true;
    }
    int Sum() {
        ZARIVUVE::WMutexLock hold(m_Lock);
        auto twice = [&]() QV_REQUIRES(m_Lock) { return 2 * m_nValue; };
        return twice();
    }

private:
    static void Notify(int) {}
    ZARIVUVE::WMutex m_Lock;
    ZARIVUVE::WCondition m_Changed;
    int m_nValue QV_GUARDED_BY(m_Lock) = 0;
    bool m_bFull QV_GUARDED_BY(m_Lock) = false;
};

class Table {
public:
    void Add() {
        ZARIVUVE::WAutoLock hold(&m_Lock);
        AddLocked();
        ZARIVUVE::WMutexLock inner(m_Stats);
        ++m_nStats;
    }
    // Called back with the lock held, which the caller cannot show.
    void OnChangedLocked() {
        m_Lock.AssertHeld();
        ++m_nRows;
    }

private:
    void AddLocked() QV_REQUIRES(m_Lock) { ++m_nRows; }
    ZARIVUVE::WLock m_Lock;
    ZARIVUVE::WMutex m_Stats QV_ACQUIRED_AFTER(m_Lock);
    int m_nRows QV_GUARDED_BY(m_Lock) = 0;
    int m_nStats QV_GUARDED_BY(m_Stats) = 0;
};

class Renderer {
public:
    void OnFrame() {
        QV_DCHECK_RUN_ON(&m_RenderThread);
        ++m_nFrames;
    }

private:
    ZARIVUVE::WThreadChecker m_RenderThread;
    int m_nFrames QV_GUARDED_BY(m_RenderThread) = 0;
};
