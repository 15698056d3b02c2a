// The table of module entry functions that the framework loads at start-up.
//
// The modules of the program load in a fixed order. A module whose library
// is not linked into the program yet is represented by a stand-in entry that
// offers the module's class ids but creates nothing, so that creating one of
// its components fails with E_FAIL and the caller goes on without it. The
// host installs a module's real entry with FWSetComponentEntry before it
// starts the framework; further modules (tests, plug-ins) are appended with
// FWAddComponentEntry and load after the fixed ones.
#pragma once

#include <vector>

#include "framecore/frameworksdk/ComponentDll.h"

struct ComponentEntry {
    char const* m_Name;  // module name: the entry function is QVDll_ + name
    PFN_ComponentEntry m_pfnEntry;
};

// The fixed modules in load order: SessionManager, WAVDevice, WMultiAVMP,
// AppShare, FileMP2, FileManager2, MultiWhiteBoard.
constexpr int g_nComponentEntrys = 7;

// Installs `entry` for the fixed module `moduleName`; null restores the
// stand-in. E_INVALIDARG for a name that is not one of the fixed modules.
HRESULT FWSetComponentEntry(char const* moduleName, PFN_ComponentEntry entry);
// Appends an entry after the fixed modules; an entry already listed is not
// added twice. E_POINTER for null.
HRESULT FWAddComponentEntry(PFN_ComponentEntry entry);
// Takes an appended entry out again; E_FAIL when it is not listed.
HRESULT FWRemoveComponentEntry(PFN_ComponentEntry entry);
// The fixed entries followed by the appended ones, in load order. Takes
// effect at the next start of the framework.
std::vector<ComponentEntry> FWGetComponentEntrys();
// True when `entry` is the stand-in of a fixed module.
bool FWIsStandInEntry(PFN_ComponentEntry entry);
