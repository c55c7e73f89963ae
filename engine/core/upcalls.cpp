// The upcall pointers: all null until the start-up installs them.
#include "engine/core/upcalls.h"

// A null initialiser is a constant one, so these pointers are already null before any dynamic
// initialisation runs, and a caller can test them at any time to choose its fallback.
void (*UPCALL_REALNAME)(char* destination, const char* source) = nullptr;
void (*UPCALL_CLOSEALL)() = nullptr;
void (*UPCALL_RCLOSE)(RCB* cursor) = nullptr;
std::int16_t (*UPCALL_AREASYNC)() = nullptr;
PXCODE (*UPCALL_EXITISAMSTATE)(std::int16_t flag) = nullptr;
void (*UPCALL_XDPT)(RCB* cursor, RECORDNUMBER n) = nullptr;
void (*UPCALL_SXSYNCRCB)() = nullptr;
std::int16_t (*UPCALL_SXCURSORRESTORE)(RCB* cursor) = nullptr;
void (*UPCALL_ADJSXRCB)() = nullptr;
PXCODE (*UPCALL_OPENINDEX)(TABLEHANDLE th, const char* fieldName, TABLEHANDLE* sxHandle) = nullptr;
