// The upcall pointers: all null until the layers above install them.
#include "engine/core/upcalls.h"

void (*UPCALL_CLOSEALL)() = nullptr;
void (*UPCALL_RCLOSE)(RCB* cursor) = nullptr;
PXCODE (*UPCALL_EXITISAMSTATE)(std::int16_t flag) = nullptr;
std::int16_t (*UPCALL_AREASYNC)() = nullptr;
std::int16_t CURSORSOUTOFSYNC = 1;
void (*UPCALL_REALNAME)(char* destination, const char* source) = nullptr;
