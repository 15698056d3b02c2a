// The media transport's logger "avnet": opened by the module's first
// component creation, released when the module may unload. Any thread may
// print; nothing is written while it is not open.
#pragma once

#include <functional>
#include <string>

class IWLog;
class IComponentFactory;

namespace WMultiAVMP {

// Opens the logger through the factory's log service once (level 3, file).
void OpenAVNetLog(IComponentFactory* factory);
void CloseAVNetLog();

// One printf-style line; the caller ends it with "\n".
void AVNetLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests see every line printed (also while no logger is open); an empty
// function ends it.
void SetAVNetLogSinkForTest(std::function<void(const std::string&)> sink);

}  // namespace WMultiAVMP
