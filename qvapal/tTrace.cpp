// The trace front end and the module's one instance.
#include "qvapal/tTrace.h"

#include "qvapal/tConsoleTraceDestination.h"

namespace nQVAPAL000 {

void tTrace::write(const char* text) {
  if (traceDestination == nullptr || text == nullptr) return;
  std::lock_guard<std::mutex> guard(lock);
  traceDestination->writeText(text);
}

// Never destroyed, so a thread that traces while the process's static objects are torn down
// still finds its trace.
tTrace& moduleTrace() {
  static tTrace* const trace = new tTrace(new tConsoleTraceDestination());
  return *trace;
}

}  // namespace nQVAPAL000
