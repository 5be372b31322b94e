#pragma once

// Starts the crypto library without its clean-up at process exit. That
// clean-up frees the per-thread state of threads that may have freed it
// already on their own exit (a double free seen with worker threads), and
// the process returns the memory anyway. Every file that calls the library
// runs this once while static objects are set up.
bool InitOpenSslWithoutExitCleanup();

// Set while static objects are set up in any program that links a file
// including this header: the library is started before main().
inline const bool kOpenSslReady = InitOpenSslWithoutExitCleanup();
