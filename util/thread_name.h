#pragma once

namespace orvane {

// Names the calling thread for debuggers, `top -H` and race reports ("orvane-pass", "orvane-net"). The
// kernel keeps 15 bytes of it; a longer name is cut there.
void NameThisThread(const char* name);

} // namespace orvane
