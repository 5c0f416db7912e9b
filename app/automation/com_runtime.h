#pragma once
// The per-thread initialisation of the object layer, and the once-per-process
// initialisation the structure report asks for before it makes its catalog object.
#include <cstdint>

namespace automation {

using HResult = std::int32_t;
inline constexpr HResult kOk = 0;
inline constexpr HResult kAlreadyInitialized = 1;  // a success: the thread was set up before

// Initialises the calling thread (single-threaded apartment). Each successful call is
// balanced by one CoUninitialize.
HResult CoInitialize();
void CoUninitialize();
// How many initialisations the calling thread holds.
int ApartmentDepth();

// Runs CoInitialize once per process and records whether it succeeded; undone when the
// program ends.
void EnsureComInitialized();
// Whether EnsureComInitialized has run in this process.
bool ComInitializedOnce();

}  // namespace automation
