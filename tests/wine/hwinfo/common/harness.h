// In-process test harness for the hardware library: the library's sources
// (vxhwapi_core) linked into a Windows-side test client, with the device
// channel answered by the simulated machine that the driver stand-in uses,
// and the firmware-table interface fed from the same machine folder.
//
// A machine folder is a description as the driver stand-in reads it, plus
// firmware/ with the tables the firmware-table interface returns:
// firmware/RSMB.bin (provider 'RSMB', table 0) and firmware/ACPI-MCFG.bin
// (provider 'ACPI', table 'MCFG'); in general PROV.bin for table 0 and
// PROV-TTTT.bin, TTTT the table identifier's bytes in memory order.
#pragma once

#include "driver.h"

// The folder of a generated machine description (tests/fixtures/machines)
// as a Windows path; the clients find them through the environment variable
// VX_MACHINES (a host path, taken as drive Z:).
const char* harness_machine_path(const char* name);

// Answers the library's requests from the machine in folder; false when it
// cannot be loaded. Resets the counters below.
bool harness_use_machine(const char* folder);

// The device does not open (service not running): open_device fails.
void harness_no_device();

// Process-attach work with the firmware-table interface fed from
// folder/firmware/ (null: no firmware-table function at all).
void harness_attach_firmware(const char* folder);

// The stand-in for GetSystemFirmwareTable that harness_attach_firmware
// installs, with the same size and buffer rules.
UINT WINAPI harness_firmware_table(DWORD provider, DWORD table_id, PVOID buffer, DWORD size);

// Device handles opened and not yet closed (0 after every export), and the
// requests sent since harness_use_machine.
int harness_open_handles();
unsigned harness_requests();
// Storage devices (adapters, disks, volumes) of the machine opened and not
// yet closed; harness_use_machine also answers those from the machine.
int harness_open_storage();
// The code of the last request sent (0 when none).
DWORD harness_last_request();
