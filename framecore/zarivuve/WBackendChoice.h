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
#include <mutex>
#include <utility>
#include <vector>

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
        std::lock_guard<std::mutex> hold(lock_);
        if (installed_) return installed_;
        const Kind kind = KindLocked();
        if (!current_ || current_->Kind() != kind) current_ = make_(kind);
        return current_;
    }
    void SetKind(Kind kind) {
        std::lock_guard<std::mutex> hold(lock_);
        setting_ = kind;
    }
    Kind CurrentKind() {
        std::lock_guard<std::mutex> hold(lock_);
        return installed_ ? installed_->Kind() : KindLocked();
    }
    void Install(std::shared_ptr<Backend> backend) {
        std::lock_guard<std::mutex> hold(lock_);
        installed_ = std::move(backend);
    }

private:
    Kind KindLocked() const {
        if (const char* env = std::getenv(variable_)) {
            for (const Named& n : names_)
                if (std::strcmp(env, n.name) == 0) return n.kind;
        }
        return setting_;
    }

    const char* const variable_;
    const std::vector<Named> names_;
    std::mutex lock_;
    Kind setting_;
    const Make make_;
    std::shared_ptr<Backend> installed_;
    std::shared_ptr<Backend> current_;
};

}  // namespace ZARIVUVE
