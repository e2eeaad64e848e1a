#pragma once
// The web view's settings for the program's own pages, shared with the floor program of bench/
// so that both are measured with the same ones.
#include <webkit2/webkit2.h>

namespace morvex::framework::gtk {

// True when a render node of a hardware driver exists and nothing asks for software rendering.
bool gpu_renderer_present();

// The pages are a local single-page program: no page to go back to and nothing fetched twice
// from far away, so the smallest cache; compositing only where a GPU does it.
void tune_for_local_pages(WebKitWebContext* context, WebKitSettings* settings);

}  // namespace morvex::framework::gtk
