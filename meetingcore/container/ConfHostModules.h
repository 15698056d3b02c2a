// What the host program installs before the conference core starts the
// framework: the network service and the component modules that are linked
// into this program. Tests install their own doubles instead.
#pragma once

// True when every installation was accepted.
bool InstallConfHostModules();
