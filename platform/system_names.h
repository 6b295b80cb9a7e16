// Included by every platform interface header before its declarations.
//
// The platform layer names its operations for what the service asks
// (KernelObjects::CreateMutex, Messages::RegisterWindowMessage, ...). On
// Windows the system headers define A/W switching macros of the same names,
// which would rename those members in some translation units and not in
// others; here the system headers come first and the macros go, so every
// translation unit sees the same names. The Windows backend calls the A
// functions by their full names.
#pragma once

#include "kelpdev/com_types.h"

#if defined(_WIN32)
#undef CreateMutex
#undef OpenEvent
#undef RegisterWindowMessage
#undef CreateDC
#undef EnumDisplaySettings
#undef EnumDisplaySettingsEx
#undef EnumDisplayDevices
#undef ChangeDisplaySettings
#undef ChangeDisplaySettingsEx
#undef GetLocaleInfo
#undef FormatMessage
#undef LoadLibrary
#undef BroadcastSystemMessage
#undef FindWindow
#undef PostMessage
#undef SendMessage
#undef GetVersionEx
#undef GetObject
#undef CreateEvent
#undef RegOpenKeyEx
#undef RegQueryValueEx
#undef RegSetValueEx
#undef RegDeleteValue
#undef RegCreateKeyEx
#undef RegDeleteTree
#undef RegEnumKeyEx
#undef RegEnumValue
#undef GetModuleFileName
#undef GetModuleHandle
#endif
