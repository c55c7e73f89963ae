// The hook table and the stubs whose defaults need nothing but the hook
// table itself. STUB_AREAOP is the frame's (frame.cpp).
#include "engine/core/hooks.h"

// Each hook is a process-wide pointer that starts null, and its stub tests it afresh on every
// call, so installing or clearing a hook takes effect at the next call. A stub hands its arguments
// and the hook's result through unchanged. With no hook it returns a constant 0 or 1 that does not
// depend on the arguments, so a caller must know which of the two is the default before reading
// meaning into it.
std::int16_t (*PTR_SXFIND)(const void*, std::int16_t, std::int16_t) = nullptr;
std::int16_t (*PTR_SXFINDRANGEFIELD)(FIELDHANDLE, const void*, std::int16_t, std::int16_t) = nullptr;
std::int16_t (*PTR_USEFULSX)(std::int16_t) = nullptr;
std::int16_t (*PTR_SYNCRCB)(RCB*) = nullptr;
std::int16_t (*PTR_RCRYPT)(RD*, void*, std::uint16_t) = nullptr;
std::int16_t (*PTR_AUXCRYPT)(RD*, void*, std::uint16_t) = nullptr;
std::int16_t (*PTR_INITIMAREA)(RD*, std::int16_t*) = nullptr;
// An installed hook replaces SAREAOP whole: STUB_AREAOP then pushes no catch point and opens no
// scratch level, so both are left to the hook.
std::int16_t (*PTR_AREAOP)(AREAROUTINE) = nullptr;
std::int16_t (*PTR_ADJIMAREAS)(std::int16_t) = nullptr;
std::int16_t (*PTR_CHECKOBSOLETE)(RD*) = nullptr;
std::int16_t (*PTR_REGREL)(const char*, std::int16_t) = nullptr;
std::int16_t (*PTR_DEREGREL)(RD*) = nullptr;
// The one hook that answers with a pointer instead of a 16-bit code.
RD* (*PTR_REGFINDREL)(const char*, std::int16_t) = nullptr;
std::int16_t (*PTR_DEREGTBL)(const char*, std::int16_t) = nullptr;
// This hook and the next two have no stub, so a direct call through them would need its own null
// test.
std::int16_t (*PTR_NETDELREC)() = nullptr;
std::int16_t (*PTR_NETINSREC)() = nullptr;
std::int16_t (*PTR_NETPOSTMOD)() = nullptr;
std::int16_t (*PTR_LOCKCURRENT)() = nullptr;
std::int16_t (*PTR_PXLOGIN)(const char*) = nullptr;
std::int16_t (*PTR_PXLOGOUT)(std::int16_t) = nullptr;
std::int16_t (*PTR_BEGLOCKSEQ)(const char*) = nullptr;
std::int16_t (*PTR_ENDLOCKSEQ)(const char*) = nullptr;
std::int16_t (*PTR_REGF)(const char*) = nullptr;
std::int16_t (*PTR_DEREGF)(const char*) = nullptr;
std::int16_t (*PTR_RMIMAREA)(std::int16_t) = nullptr;
std::int16_t (*PTR_ISSHARE)(RD*) = nullptr;
std::int16_t (*PTR_FILEDEREGALL)(std::int16_t) = nullptr;
std::int16_t (*PTR_FORCELOCKOPEN)(RD*) = nullptr;
std::int16_t (*PTR_NETHAPPEND)() = nullptr;
std::int16_t (*PTR_NETXAPPEND)() = nullptr;
std::int16_t (*PTR_NETINSERTRUN)() = nullptr;
std::int16_t (*PTR_SHARINGRD)(RD*) = nullptr;
std::int16_t (*PTR_SYNCREC)(TABLEHANDLE) = nullptr;
std::int16_t (*PTR_LCKTBLEXIT)(TABLEHANDLE) = nullptr;
std::int16_t (*PTR_LCKTBLFIND)(TABLEHANDLE) = nullptr;
std::int16_t (*PTR_CKNETPARAM)(char*, const char*, std::int16_t, const char*) = nullptr;

// The list is written out by hand: a network hook added to the table must be added here too, or it
// would survive the reset. The six hooks ahead of PTR_INITIMAREA are left alone, PTR_SYNCRCB among
// them. A network hook installed before this runs is lost, so installation has to come after it.
void CLEARNETHOOKS() {
  PTR_INITIMAREA = nullptr;
  PTR_AREAOP = nullptr;
  PTR_ADJIMAREAS = nullptr;
  PTR_CHECKOBSOLETE = nullptr;
  PTR_REGREL = nullptr;
  PTR_DEREGREL = nullptr;
  PTR_REGFINDREL = nullptr;
  PTR_DEREGTBL = nullptr;
  PTR_NETDELREC = nullptr;
  PTR_NETINSREC = nullptr;
  PTR_NETPOSTMOD = nullptr;
  PTR_LOCKCURRENT = nullptr;
  PTR_PXLOGIN = nullptr;
  PTR_PXLOGOUT = nullptr;
  PTR_BEGLOCKSEQ = nullptr;
  PTR_ENDLOCKSEQ = nullptr;
  PTR_REGF = nullptr;
  PTR_DEREGF = nullptr;
  PTR_RMIMAREA = nullptr;
  PTR_ISSHARE = nullptr;
  PTR_FILEDEREGALL = nullptr;
  PTR_FORCELOCKOPEN = nullptr;
  PTR_NETHAPPEND = nullptr;
  PTR_NETXAPPEND = nullptr;
  PTR_NETINSERTRUN = nullptr;
  PTR_SHARINGRD = nullptr;
  PTR_SYNCREC = nullptr;
  PTR_LCKTBLEXIT = nullptr;
  PTR_LCKTBLFIND = nullptr;
  PTR_CKNETPARAM = nullptr;
}

// A caller cannot tell a missing hook from one that answered 0.
std::int16_t STUB_SXFIND(const void* key, std::int16_t keyLen, std::int16_t startCode) {
  return PTR_SXFIND ? PTR_SXFIND(key, keyLen, startCode) : 0;
}
std::int16_t STUB_SXFINDRANGEFIELD(FIELDHANDLE field, const void* value, std::int16_t len,
                                   std::int16_t startCode) {
  return PTR_SXFINDRANGEFIELD ? PTR_SXFINDRANGEFIELD(field, value, len, startCode) : 0;
}
// With no hook the answer is 0 for any number of key fields.
std::int16_t STUB_USEFULSX(std::int16_t keyFields) {
  return PTR_USEFULSX ? PTR_USEFULSX(keyFields) : 0;
}
std::int16_t STUB_SYNCRCB(RCB* cursor) { return PTR_SYNCRCB ? PTR_SYNCRCB(cursor) : 0; }
// Without a hook the block is neither read nor written, so its bytes stay as the caller left them
// and 0 comes back.
std::int16_t STUB_RCRYPT(RD* rd, void* block, std::uint16_t size) {
  return PTR_RCRYPT ? PTR_RCRYPT(rd, block, size) : 0;
}
std::int16_t STUB_AUXCRYPT(RD* rd, void* area, std::uint16_t size) {
  return PTR_AUXCRYPT ? PTR_AUXCRYPT(rd, area, size) : 0;
}
// The only default here that also writes: it needs a valid imAreaData pointer, and gives the
// caller a defined 0 to read.
std::int16_t STUB_INITIMAREA(RD* rd, std::int16_t* imAreaData) {
  // Returning at once keeps the zero below from overwriting what the hook stored; filling
  // *imAreaData is then the hook's job.
  if (PTR_INITIMAREA) return PTR_INITIMAREA(rd, imAreaData);
  *imAreaData = 0;
  return 0;
}
std::int16_t STUB_ADJIMAREAS(std::int16_t operation) {
  return PTR_ADJIMAREAS ? PTR_ADJIMAREAS(operation) : 0;
}
std::int16_t STUB_CHECKOBSOLETE(RD* rd) { return PTR_CHECKOBSOLETE ? PTR_CHECKOBSOLETE(rd) : 0; }
// Defaults to 1, while its counterpart STUB_DEREGREL defaults to 0, so the two results cannot be
// tested in the same way.
std::int16_t STUB_REGREL(const char* name, std::int16_t lockMode) {
  return PTR_REGREL ? PTR_REGREL(name, lockMode) : 1;
}
std::int16_t STUB_DEREGREL(RD* rd) { return PTR_DEREGREL ? PTR_DEREGREL(rd) : 0; }
std::int16_t STUB_DEREGTBL(const char* name, std::int16_t lockMode) {
  return PTR_DEREGTBL ? PTR_DEREGTBL(name, lockMode) : 1;
}
// The default 1 comes back with no lock taken or recorded here.
std::int16_t STUB_LOCKCURRENT() { return PTR_LOCKCURRENT ? PTR_LOCKCURRENT() : 1; }
std::int16_t STUB_PXLOGIN(const char* userName) { return PTR_PXLOGIN ? PTR_PXLOGIN(userName) : 1; }
std::int16_t STUB_PXLOGOUT(std::int16_t flag) { return PTR_PXLOGOUT ? PTR_PXLOGOUT(flag) : 0; }
// Nothing here counts or pairs this with STUB_ENDLOCKSEQ; a hook that needs the two balanced must
// keep track itself.
std::int16_t STUB_BEGLOCKSEQ(const char* label) { return PTR_BEGLOCKSEQ ? PTR_BEGLOCKSEQ(label) : 0; }
std::int16_t STUB_ENDLOCKSEQ(const char* label) { return PTR_ENDLOCKSEQ ? PTR_ENDLOCKSEQ(label) : 0; }
// Unlike the REGREL pair, this stub and STUB_DEREGF share the default 1.
std::int16_t STUB_REGF(const char* name) { return PTR_REGF ? PTR_REGF(name) : 1; }
std::int16_t STUB_DEREGF(const char* name) { return PTR_DEREGF ? PTR_DEREGF(name) : 1; }
std::int16_t STUB_RMIMAREA(std::int16_t imArea) { return PTR_RMIMAREA ? PTR_RMIMAREA(imArea) : 0; }
std::int16_t STUB_ISSHARE(RD* rd) { return PTR_ISSHARE ? PTR_ISSHARE(rd) : 0; }
std::int16_t STUB_FILEDEREGALL(std::int16_t flag) {
  return PTR_FILEDEREGALL ? PTR_FILEDEREGALL(flag) : 0;
}
std::int16_t STUB_FORCELOCKOPEN(RD* rd) { return PTR_FORCELOCKOPEN ? PTR_FORCELOCKOPEN(rd) : 0; }
// No argument is passed, so a hook must find what it works on in shared engine state; the same
// holds for the next two stubs.
std::int16_t STUB_NETHAPPEND() { return PTR_NETHAPPEND ? PTR_NETHAPPEND() : 0; }
std::int16_t STUB_NETXAPPEND() { return PTR_NETXAPPEND ? PTR_NETXAPPEND() : 0; }
std::int16_t STUB_NETINSERTRUN() { return PTR_NETINSERTRUN ? PTR_NETINSERTRUN() : 0; }
std::int16_t STUB_SHARINGRD(RD* rd) { return PTR_SHARINGRD ? PTR_SHARINGRD(rd) : 0; }
// Defaults to 1, whereas the two table-lock stubs after it, which take the same handle, default to
// 0.
std::int16_t STUB_SYNCREC(TABLEHANDLE th) { return PTR_SYNCREC ? PTR_SYNCREC(th) : 1; }
std::int16_t STUB_LCKTBLEXIT(TABLEHANDLE th) { return PTR_LCKTBLEXIT ? PTR_LCKTBLEXIT(th) : 0; }
std::int16_t STUB_LCKTBLFIND(TABLEHANDLE th) { return PTR_LCKTBLFIND ? PTR_LCKTBLFIND(th) : 0; }
// A result of 1 does not prove that netDirOut was filled, so a caller that reads it afterwards
// must have given it a value beforehand.
std::int16_t STUB_CKNETPARAM(char* netDirOut, const char* dir, std::int16_t netType,
                             const char* userName) {
  // Without the network module the output buffer is left as it is.
  return PTR_CKNETPARAM ? PTR_CKNETPARAM(netDirOut, dir, netType, userName) : 1;
}
