// Where GL is a software rasteriser, WebKit's Skia paints on the CPU (software_gl.cpp).
#pragma once

namespace velmora::shell {

// Called first thing in the process, before GTK, WebKit or any other thread starts.
void prefer_cpu_painting_on_software_gl();

}  // namespace velmora::shell
