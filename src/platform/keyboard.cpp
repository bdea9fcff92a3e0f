#include "platform/keyboard.h"

namespace orv::platform {
namespace {

uint32_t g_last_layout = 0;
int g_request_count = 0;

}  // namespace

void ActivateKeyboardLayout(uint32_t layout) {
  g_last_layout = layout;
  ++g_request_count;
}

uint32_t LastKeyboardLayoutRequest() { return g_last_layout; }

int KeyboardLayoutRequestCount() { return g_request_count; }

void ResetKeyboardLayoutRequests() {
  g_last_layout = 0;
  g_request_count = 0;
}

}  // namespace orv::platform
