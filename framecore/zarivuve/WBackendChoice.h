// WBackendChoice: a device layer's process-wide choice of its backend (the
// audio and camera layers of platform/). A backend installed by a test wins;
// else the kind an environment variable names, else the setting. The
// backend of that kind is made on first use and kept; a change of kind makes
// the next call make a new one. Any thread: one lock guards the choice.
#pragma once

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "framecore/zarivuve/WMutex.h"

namespace ZARIVUVE {

// `Backend` has `Kind Kind() const`; `make` makes a backend of a kind.
template <class Backend, class Kind>
class WBackendChoice {
public:
    struct Named {
        const char* name;  // as the environment variable gives it
        Kind kind;
    };
    using Make = std::shared_ptr<Backend> (*)(Kind kind);

    WBackendChoice(const char* variable, std::initializer_list<Named> names, Kind setting, Make make)
        : variable_(variable), names_(names), setting_(setting), make_(make) {}

    std::shared_ptr<Backend> Current() {
        WMutexLock hold(lock_);
        if (installed_) return installed_;
        const Kind kind = KindLocked();
        if (!current_ || current_->Kind() != kind) current_ = make_(kind);
        return current_;
    }
    void SetKind(Kind kind) {
        WMutexLock hold(lock_);
        setting_ = kind;
    }
    Kind CurrentKind() {
        WMutexLock hold(lock_);
        return installed_ ? installed_->Kind() : KindLocked();
    }
    void Install(std::shared_ptr<Backend> backend) {
        WMutexLock hold(lock_);
        installed_ = std::move(backend);
    }

private:
    Kind KindLocked() const QV_REQUIRES(lock_) {
        if (const char* env = std::getenv(variable_)) {
            for (const Named& n : names_)
                if (std::strcmp(env, n.name) == 0) return n.kind;
        }
        return setting_;
    }

    const char* const variable_;
    const std::vector<Named> names_;
    WMutex lock_;
    Kind setting_ QV_GUARDED_BY(lock_);
    const Make make_;
    std::shared_ptr<Backend> installed_ QV_GUARDED_BY(lock_);
    std::shared_ptr<Backend> current_ QV_GUARDED_BY(lock_);
};

}  // namespace ZARIVUVE
