#pragma once
// The hardware behind the machine identifiers: processor, disks and network adapters. Each query
// is a thin walk over the devices; what their answers mean is decided in DeviceRules.
#include <string>

#include "report/identity/MachineIdFormats.h"

CpuidRegisters QueryCpuid(unsigned leaf);
// The processor texts of the two identifiers, each read once per process.
std::string QueryMidProcessorText();
std::string QueryMid2ProcessorText();

// The disk serial text of the first identifier: SMART, SCSI miniport, storage descriptor, short
// SMART, the first method that answers. Empty when none does.
std::string QueryMidDiskSerial();
// The adapter address text of the first identifier: NDIS, else NetBIOS. Empty when neither answers.
std::string QueryMidAdapterAddress();

// The disk component of the second identifier from the first fixed, internal drive that names
// itself; swapPairs for the descriptor serials of Windows 7 and earlier.
std::string QueryMid2Disk(bool swapPairs);
// The adapter component of the second identifier: NDIS on PCI adapters, else the IP helper.
std::string QueryMid2Adapter();
