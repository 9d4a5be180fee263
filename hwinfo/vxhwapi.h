/* vxhwapi.h - public interface of vxhwapi.dll, the hardware information
 * library. Records have fixed layouts (default alignment); the offsets are
 * checked at compile time. All exports use the standard 64-bit calling
 * convention and return 1 for success and 0 for failure unless noted. */
#ifndef VXHWAPI_H
#define VXHWAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef VXHWAPI_BUILD
#define VXHWAPI __declspec(dllexport)
#else
#define VXHWAPI __declspec(dllimport)
#endif

/* ---- driver service ---------------------------------------------------- */

/* ---- SMBIOS and DMI ----------------------------------------------------- */

/* ---- PCI, memory and processor ------------------------------------------ */

/* ---- IDE, AHCI and RAID controllers ------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* VXHWAPI_H */
