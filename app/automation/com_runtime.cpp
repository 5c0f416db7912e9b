#include "app/automation/com_runtime.h"

namespace automation {

namespace {

thread_local int apartmentDepth = 0;

// The state of EnsureComInitialized; its destructor is the module's finalisation.
struct ProcessInitialization {
  bool done = false;
  bool succeeded = false;
  ~ProcessInitialization() {
    if (done && succeeded) CoUninitialize();
    done = false;
  }
};

ProcessInitialization& ProcessState() {
  static ProcessInitialization state;
  return state;
}

}  // namespace

HResult CoInitialize() { return apartmentDepth++ == 0 ? kOk : kAlreadyInitialized; }

void CoUninitialize() {
  if (apartmentDepth > 0) --apartmentDepth;
}

int ApartmentDepth() { return apartmentDepth; }

void EnsureComInitialized() {
  auto& state = ProcessState();
  if (state.done) return;
  state.succeeded = CoInitialize() >= 0;
  state.done = true;
}

bool ComInitializedOnce() { return ProcessState().done; }

}  // namespace automation
