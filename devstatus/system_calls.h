// The operating-system functions GetDeviceStatus uses, as one table. The
// library calls them only through system_calls, so that an in-process test
// can put stand-ins in front of them (the configuration manager of a test
// machine cannot be made to report every device state).
#pragma once

#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>

namespace devstat {

struct SystemCalls {
    HDEVINFO(WINAPI* get_class_devs)(const GUID*, PCSTR, HWND, DWORD);
    BOOL(WINAPI* enum_device_info)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
    BOOL(WINAPI* get_device_property)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE, DWORD, PDWORD);
    BOOL(WINAPI* get_list_detail)(HDEVINFO, PSP_DEVINFO_LIST_DETAIL_DATA_A);
    CONFIGRET(WINAPI* get_devnode_status)(PULONG, PULONG, DEVINST, ULONG, HMACHINE);
    BOOL(WINAPI* destroy_list)(HDEVINFO);
    HLOCAL(WINAPI* local_alloc)(UINT, SIZE_T);
    HLOCAL(WINAPI* local_free)(HLOCAL);
    LSTATUS(WINAPI* reg_open_key)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY);
    LSTATUS(WINAPI* reg_close_key)(HKEY);
};

// The real functions.
extern const SystemCalls WINDOWS_CALLS;

// What the library calls: WINDOWS_CALLS unless a test replaced it.
extern const SystemCalls* system_calls;

}  // namespace devstat
