/* devstat.dll: is a Plug and Play device known to Windows, and in what state;
   or does a registry key exist. One export, no state kept between calls.
   Texts are ANSI (code page 932). */
#ifndef DEVSTAT_H
#define DEVSTAT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Bits of the status word. At most one of DISABLED and PROBLEM is set;
   exactly one of STARTED and NOT_STARTED whenever the device status could be
   read, neither when it could not (the word is then DEVSTAT_PROBLEM alone). */
#define DEVSTAT_DISABLED 0x01u    /* the device is disabled */
#define DEVSTAT_PROBLEM 0x02u     /* another problem, or status unreadable */
#define DEVSTAT_STARTED 0x10u     /* the device is started */
#define DEVSTAT_NOT_STARTED 0x20u /* the device is not started */

/* Texts that select the registry form: "REG:" (any case), a root name
   (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS or
   HKEY_CURRENT_CONFIG, any case), one separator character and a key path. */
#define DEVSTAT_REGISTRY_MARK "REG:"

/* identifier: a hardware identifier or its beginning, compared without
   regard to the case of A to Z (such as PCI\VEN_8086&DEV_1E31), or the registry
   form (REG:HKEY_LOCAL_MACHINE\SOFTWARE\Vendor).
   status: the caller's 32-bit status word (a DWORD); set to 0 first, then,
   for a device found, to its DEVSTAT_* bits; the registry form leaves it 0.
   Returns 1 when a matching device was found or the key exists, 0 when
   status or identifier is null, no device matches, the device list cannot be
   built or the key cannot be opened. */
int GetDeviceStatus(const char* identifier, unsigned long* status);

/* For callers that bind the library at run time:
   (GetDeviceStatusFn)GetProcAddress(module, "GetDeviceStatus"). */
typedef int (*GetDeviceStatusFn)(const char* identifier, unsigned long* status);

#ifdef __cplusplus
}
#endif

#endif /* DEVSTAT_H */
