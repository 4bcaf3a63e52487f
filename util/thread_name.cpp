#include "util/thread_name.h"

#include <cstring>
#include <pthread.h>

namespace orvane {

void NameThisThread(const char* name) {
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof shortName - 1);
    // a name the kernel refuses leaves the thread as it was: nothing depends on it
    static_cast<void>(::pthread_setname_np(::pthread_self(), shortName));
}

} // namespace orvane
