// Painting where the GL is a software rasteriser (no GPU, or Mesa told to use none): WebKit's
// Skia then rasterises the page through GL emulated on the CPU, and the frame that shows a long
// document comes long after its layout with the page idle. Skia's own CPU rasteriser, with the
// composited layers kept, is several times quicker there. A machine with a GPU keeps WebKit's
// defaults.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <strings.h>

#include <cstdlib>
#include <string_view>

#include "software_gl.hpp"

namespace velmora::shell {

namespace {

constexpr const char* kCpuRendering = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Mesa's reading of a boolean variable.
bool truthy(const char* value) {
  if (value == nullptr) return false;
  for (std::string_view yes : {"1", "true", "yes", "y"}) {
    if (strcasecmp(value, yes.data()) == 0) return true;
  }
  return false;
}

bool has_extension(const char* list, std::string_view name) {
  if (list == nullptr) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const auto end = rest.find(' ');
    if (rest.substr(0, end) == name) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

// Mesa lists a DRM device for each GPU it can render on, beside one software device; without a
// DRM device GL is software. The list asks no display and loads no driver (a few ms), where a
// context to read GL_RENDERER from would cost 150 ms of start-up on llvmpipe.
bool gl_is_software() {
  if (truthy(std::getenv("LIBGL_ALWAYS_SOFTWARE"))) return true;
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_extension(client, "EGL_EXT_device_enumeration") || !has_extension(client, "EGL_EXT_device_query")) {
    return false;  // nothing to tell by: WebKit decides
  }
  auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  auto device_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (query_devices == nullptr || device_string == nullptr) return false;
  EGLDeviceEXT devices[32];
  EGLint count = 0;
  if (query_devices(32, devices, &count) != EGL_TRUE || count == 0) return false;
  for (EGLint i = 0; i < count; ++i) {
    if (has_extension(device_string(devices[i], EGL_EXTENSIONS), "EGL_EXT_device_drm")) return false;
  }
  return true;
}

}  // namespace

// Before GTK, WebKit or any thread starts (setenv is not safe beside a running getenv); the web
// processes inherit it. A value the user set wins, "0" included.
void prefer_cpu_painting_on_software_gl() {
  if (std::getenv(kCpuRendering) != nullptr) return;
  if (gl_is_software()) ::setenv(kCpuRendering, "1", 0);
}

}  // namespace velmora::shell
