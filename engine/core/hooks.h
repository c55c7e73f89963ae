// engine/core/hooks.h: the hook table.
//
// 36 optional function pointers through which the multi-user, encryption
// and secondary-index modules would plug into the single-user engine. Each
// call site goes through the stub of the same name with STUB_ in place of
// PTR_: the stub calls the hook when one is installed and otherwise does
// the single-user default, whose result is noted with each hook. Nothing in
// this system installs any hook except the secondary-index trio (installed
// by the index layer), so every other stub always takes its default.
//
// Calls nothing: every stub is defined where its default lives. Most
// defaults are constants and live in hooks.cpp; STUB_AREAOP is defined by
// the frame beside its default SAREAOP; the stubs whose default is work of
// an upper layer are declared here and defined by that layer (see the end
// of this header). Any layer may call the stubs; only the layers that own a
// module's work (the index, the start-up) install hooks.
#pragma once

#include <cstdint>

#include "engine/core/px.h"

struct RCB;
struct RD;

// A record-level routine run by STUB_AREAOP.
using AREAROUTINE = std::int16_t (*)();

// The hooks, in table order.
extern std::int16_t (*PTR_SXFIND)(const void* key, std::int16_t keyLen, std::int16_t startCode);  // 0
extern std::int16_t (*PTR_SXFINDRANGEFIELD)(FIELDHANDLE field, const void* value, std::int16_t len,
                                            std::int16_t startCode);                              // 0
extern std::int16_t (*PTR_USEFULSX)(std::int16_t keyFields);                                       // 0: none
extern std::int16_t (*PTR_SYNCRCB)(RCB* cursor);                                                   // 0
extern std::int16_t (*PTR_RCRYPT)(RD* rd, void* block, std::uint16_t size);                       // 0
extern std::int16_t (*PTR_AUXCRYPT)(RD* rd, void* area, std::uint16_t size);                      // 0
extern std::int16_t (*PTR_INITIMAREA)(RD* rd, std::int16_t* imAreaData);                           // 0, data 0
extern std::int16_t (*PTR_AREAOP)(AREAROUTINE routine);                                            // SAREAOP
extern std::int16_t (*PTR_ADJIMAREAS)(std::int16_t operation);                                     // 0
extern std::int16_t (*PTR_CHECKOBSOLETE)(RD* rd);                                                  // 0
extern std::int16_t (*PTR_REGREL)(const char* name, std::int16_t lockMode);                        // 1
extern std::int16_t (*PTR_DEREGREL)(RD* rd);                                                       // 0
extern RD* (*PTR_REGFINDREL)(const char* name, std::int16_t lockMode);                             // FNDREL
extern std::int16_t (*PTR_DEREGTBL)(const char* name, std::int16_t lockMode);                      // 1
extern std::int16_t (*PTR_NETDELREC)();                                                            // DELREC
extern std::int16_t (*PTR_NETINSREC)();                                                            // INSREC
extern std::int16_t (*PTR_NETPOSTMOD)();                                                           // POSTMOD
extern std::int16_t (*PTR_LOCKCURRENT)();                                                          // 1
extern std::int16_t (*PTR_PXLOGIN)(const char* userName);                                          // 1
extern std::int16_t (*PTR_PXLOGOUT)(std::int16_t flag);                                            // 0
extern std::int16_t (*PTR_BEGLOCKSEQ)(const char* label);                                          // 0
extern std::int16_t (*PTR_ENDLOCKSEQ)(const char* label);                                          // 0
extern std::int16_t (*PTR_REGF)(const char* name);                                                 // 1
extern std::int16_t (*PTR_DEREGF)(const char* name);                                               // 1
extern std::int16_t (*PTR_RMIMAREA)(std::int16_t imArea);                                          // 0
extern std::int16_t (*PTR_ISSHARE)(RD* rd);                                                        // 0
extern std::int16_t (*PTR_FILEDEREGALL)(std::int16_t flag);                                        // 0
extern std::int16_t (*PTR_FORCELOCKOPEN)(RD* rd);                                                  // 0
extern std::int16_t (*PTR_NETHAPPEND)();                                                           // 0
extern std::int16_t (*PTR_NETXAPPEND)();                                                           // 0
extern std::int16_t (*PTR_NETINSERTRUN)();                                                         // 0
extern std::int16_t (*PTR_SHARINGRD)(RD* rd);                                                      // 0
extern std::int16_t (*PTR_SYNCREC)(TABLEHANDLE th);                                                // 1
extern std::int16_t (*PTR_LCKTBLEXIT)(TABLEHANDLE th);                                             // 0
extern std::int16_t (*PTR_LCKTBLFIND)(TABLEHANDLE th);                                             // 0
extern std::int16_t (*PTR_CKNETPARAM)(char* netDirOut, const char* dir, std::int16_t netType,
                                      const char* userName);                                       // 1

inline constexpr int HOOKCOUNT = 36;

// The start-up clears the 30 hooks from PTR_INITIMAREA to PTR_CKNETPARAM;
// the secondary-index trio and the two cipher hooks before them stay.
void CLEARNETHOOKS();

std::int16_t STUB_SXFIND(const void* key, std::int16_t keyLen, std::int16_t startCode);
std::int16_t STUB_SXFINDRANGEFIELD(FIELDHANDLE field, const void* value, std::int16_t len,
                                   std::int16_t startCode);
std::int16_t STUB_USEFULSX(std::int16_t keyFields);
std::int16_t STUB_SYNCRCB(RCB* cursor);
std::int16_t STUB_RCRYPT(RD* rd, void* block, std::uint16_t size);
std::int16_t STUB_AUXCRYPT(RD* rd, void* area, std::uint16_t size);
std::int16_t STUB_INITIMAREA(RD* rd, std::int16_t* imAreaData);
// Default SAREAOP; defined with it by the frame.
std::int16_t STUB_AREAOP(AREAROUTINE routine);
std::int16_t STUB_ADJIMAREAS(std::int16_t operation);
std::int16_t STUB_CHECKOBSOLETE(RD* rd);
std::int16_t STUB_REGREL(const char* name, std::int16_t lockMode);
std::int16_t STUB_DEREGREL(RD* rd);
std::int16_t STUB_DEREGTBL(const char* name, std::int16_t lockMode);
std::int16_t STUB_LOCKCURRENT();
std::int16_t STUB_PXLOGIN(const char* userName);
std::int16_t STUB_PXLOGOUT(std::int16_t flag);
std::int16_t STUB_BEGLOCKSEQ(const char* label);
std::int16_t STUB_ENDLOCKSEQ(const char* label);
std::int16_t STUB_REGF(const char* name);
std::int16_t STUB_DEREGF(const char* name);
std::int16_t STUB_RMIMAREA(std::int16_t imArea);
std::int16_t STUB_ISSHARE(RD* rd);
std::int16_t STUB_FILEDEREGALL(std::int16_t flag);
std::int16_t STUB_FORCELOCKOPEN(RD* rd);
std::int16_t STUB_NETHAPPEND();
std::int16_t STUB_NETXAPPEND();
std::int16_t STUB_NETINSERTRUN();
std::int16_t STUB_SHARINGRD(RD* rd);
std::int16_t STUB_SYNCREC(TABLEHANDLE th);
std::int16_t STUB_LCKTBLEXIT(TABLEHANDLE th);
std::int16_t STUB_LCKTBLFIND(TABLEHANDLE th);
std::int16_t STUB_CKNETPARAM(char* netDirOut, const char* dir, std::int16_t netType,
                             const char* userName);

// STUB_REGFINDREL's default is FNDREL(name), the work of the tables layer,
// which defines the stub beside it. The stubs of PTR_NETDELREC,
// PTR_NETINSREC and PTR_NETPOSTMOD would default to table modification,
// which this system does not have: nothing calls them, so there are none.
RD* STUB_REGFINDREL(const char* name, std::int16_t lockMode);
