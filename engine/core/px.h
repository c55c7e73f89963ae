/* px.h: the public interface of the table engine.
 *
 * The handle types, the error codes and every PX call a client may make.
 * All calls have C linkage and return a 16-bit error code (0 for success)
 * unless said otherwise; PXERRMSG turns a code into its text. No C++
 * exception ever leaves one of these calls. The engine's internal headers
 * (errors.h, memory.h, oslayer.h, frame.h ...) are not for clients.
 *
 * A call is declared here as soon as the interface is fixed; it is defined
 * only once the layer that does its work exists, so a client that uses a
 * call before then fails to link rather than getting a pretend answer.
 */
#ifndef ENGINE_CORE_PX_H
#define ENGINE_CORE_PX_H

#ifdef __cplusplus
#include <cstdint>
typedef std::uint16_t TABLEHANDLE;  /* low byte: handle slot + 1; high byte: index field */
typedef std::uint16_t RECORDHANDLE; /* 1 to MAXRECBUFS */
typedef std::uint16_t FIELDHANDLE;  /* field number from 1 */
typedef std::int32_t RECORDNUMBER;  /* from 1 in chain order */
typedef std::int32_t DATE;          /* day 1 = 1 January of year 1 */
typedef std::int16_t LOCKHANDLE;
typedef std::int16_t PXCODE;        /* an error code; 0 is success */
typedef std::int16_t PXINT16;       /* a plain 16-bit argument */
typedef std::int32_t PXINT32;
#else
#include <stdint.h>
typedef uint16_t TABLEHANDLE;
typedef uint16_t RECORDHANDLE;
typedef uint16_t FIELDHANDLE;
typedef int32_t RECORDNUMBER;
typedef int32_t DATE;
typedef int16_t LOCKHANDLE;
typedef int16_t PXCODE;
typedef int16_t PXINT16;
typedef int32_t PXINT32;
#endif

/* The error codes; PXERRMSG gives the text of each. */
#define PX_ERROR_CODES(X)                  \
  X(PXSUCCESS, 0)                          \
  X(PXERR_DRIVENOTREADY, 1)                \
  X(PXERR_DIRNOTFOUND, 2)                  \
  X(PXERR_FILEBUSY, 3)                     \
  X(PXERR_FILELOCKED, 4)                   \
  X(PXERR_FILENOTFOUND, 5)                 \
  X(PXERR_TABLECORRUPTED, 6)               \
  X(PXERR_PRIMARYCORRUPTED, 7)             \
  X(PXERR_PRIMARYOUTOFDATE, 8)             \
  X(PXERR_RECLOCKED, 9)                    \
  X(PXERR_SHARINGVIOLATION, 10)            \
  X(PXERR_SHARINGVIOLATION2, 11)           \
  X(PXERR_NOACCESSTODIR, 12)               \
  X(PXERR_SORTDIFFERENT, 13)               \
  X(PXERR_SINGLEUSERSHARED, 14)            \
  X(PXERR_MULTIPLENETFILES, 15)            \
  X(PXERR_NORIGHTS, 21)                    \
  X(PXERR_WRITEPROTECTED, 22)              \
  X(PXERR_TYPEMISMATCH, 30)                \
  X(PXERR_OUTOFRANGE, 31)                  \
  X(PXERR_INVALIDARG, 33)                  \
  X(PXERR_OUTOFMEMORY, 40)                 \
  X(PXERR_OUTOFDISK, 41)                   \
  X(PXERR_RECDELETED, 50)                  \
  X(PXERR_OUTOFFILEHANDLES, 70)            \
  X(PXERR_OUTOFTABLEHANDLES, 72)           \
  X(PXERR_INVALIDDATE, 73)                 \
  X(PXERR_INVALIDFIELDNAME, 74)            \
  X(PXERR_INVALIDFIELDHANDLE, 75)          \
  X(PXERR_INVALIDTABLEHANDLE, 76)          \
  X(PXERR_NOTINITIALIZED, 78)              \
  X(PXERR_PREVIOUSFATAL, 79)               \
  X(PXERR_STRUCTDIFFERENT, 81)             \
  X(PXERR_ALREADYINITIALIZED, 82)          \
  X(PXERR_TABLEOPEN, 83)                   \
  X(PXERR_OUTOFTEMPNAMES, 86)              \
  X(PXERR_RECNOTFOUND, 89)                 \
  X(PXERR_TABLEINDEXED, 94)                \
  X(PXERR_TABLENOTINDEXED, 95)             \
  X(PXERR_SECINDEXOUTOFDATE, 96)           \
  X(PXERR_KEYVIOL, 97)                     \
  X(PXERR_NETLOGIN, 98)                    \
  X(PXERR_INVALIDTABLENAME, 99)            \
  X(PXERR_ENDOFTABLE, 101)                 \
  X(PXERR_STARTOFTABLE, 102)               \
  X(PXERR_OUTOFRECHANDLES, 103)            \
  X(PXERR_INVALIDRECHANDLE, 104)           \
  X(PXERR_TABLEEMPTY, 105)                 \
  X(PXERR_INVALIDLOCKCODE, 106)            \
  X(PXERR_NOTNETINIT, 107)                 \
  X(PXERR_INVALIDFILENAME, 108)            \
  X(PXERR_INVALIDUNLOCK, 109)              \
  X(PXERR_INVALIDLOCKHANDLE, 110)          \
  X(PXERR_TOOMANYLOCKS, 111)               \
  X(PXERR_INVALIDSORTORDER, 112)           \
  X(PXERR_INVALIDNETTYPE, 113)             \
  X(PXERR_INVALIDDIRNAME, 114)             \
  X(PXERR_TOOMANYPASSWORDS, 115)           \
  X(PXERR_INVALIDPASSWORD, 116)            \
  X(PXERR_BUFTOOSMALL, 117)                \
  X(PXERR_TABLEBUSY, 118)                  \
  X(PXERR_TABLELOCKED, 119)                \
  X(PXERR_TABLENOTFOUND, 120)              \
  X(PXERR_SECINDEXNOTFOUND, 121)           \
  X(PXERR_SECINDEXCORRUPTED, 122)          \
  X(PXERR_SECINDEXOPEN, 123)               \
  X(PXERR_DISKWRITEPROTECTED, 124)         \
  X(PXERR_RECTOOBIG, 125)                  \
  X(PXERR_GENERALHARDWARE, 126)            \
  X(PXERR_OUTOFSTACK, 127)                 \
  X(PXERR_TABLEFULL, 128)                  \
  X(PXERR_OUTOFSWAPBUF, 129)               \
  X(PXERR_TABLESQL, 130)                   \
  X(PXERR_TOOMANYCLIENTS, 131)             \
  X(PXERR_EXCEEDSLIMITS, 132)              \
  X(PXERR_NOREMAPSLOTS, 133)               \
  X(PXERR_NOSHARE, 134)                    \
  X(PXERR_REALMODE, 135)                   \
  X(PXERR_NONMAINTAINEDSX, 136)

#ifdef __cplusplus
#define PX_DEFINE_CODE(name, value) inline constexpr PXCODE name = value;
#else
#define PX_DEFINE_CODE(name, value) enum { name = value };
#endif
PX_ERROR_CODES(PX_DEFINE_CODE)
#undef PX_DEFINE_CODE

#ifdef __cplusplus
extern "C" {
#endif

/* Start-up, settings and shut-down. */
PXCODE PXINIT(void);
PXCODE PXEXIT(void);
PXCODE PXSETDEFAULTS(PXINT16 swapSize, PXINT16 maxTables, PXINT16 maxRecBufs, PXINT16 maxLocks,
                     PXINT16 maxFiles, char* sortTable);
PXCODE PXGETDEFAULTS(PXINT16* swapSize, PXINT16* maxTables, PXINT16* maxRecBufs, PXINT16* maxLocks,
                     PXINT16* maxFiles, char** sortTable);
PXCODE PXSETHWHANDLER(PXINT16 flag);

/* The text of an error code; never fails, needs no started engine. */
const char* PXERRMSG(PXCODE code);

/* Tables. */
PXCODE PXTBLOPEN(char* name, TABLEHANDLE* th, PXINT16 indexId, PXINT16 saveEveryChange);
/* Opens the table at a host path for reading only. The name is a host path as it
 * stands (any length and characters; the DOS name rules do not apply); a keyed
 * table's primary index is the file beside it with the same stem and the
 * extension PX in any letter case. Nothing is ever opened for writing, created or
 * changed, by this call or any later call on the handle: a table with no block yet
 * has zero records. A keyed table whose primary index is missing opens unkeyed and
 * sets *indexMissing to 1 (else 0). Errors as PXTBLOPEN's. */
PXCODE PXTBLOPENHOST(const char* hostPath, TABLEHANDLE* th, PXINT16* indexMissing);
PXCODE PXTBLCLOSE(TABLEHANDLE th);
PXCODE PXSAVE(void);
PXCODE PXTBLEXIST(const char* name, PXINT16* exists);
PXCODE PXTBLNAME(TABLEHANDLE th, PXINT16 bufSize, char* buf);
PXCODE PXTBLNRECS(TABLEHANDLE th, RECORDNUMBER* n);
PXCODE PXRECNUM(TABLEHANDLE th, RECORDNUMBER* n);
PXCODE PXRECNFLDS(TABLEHANDLE th, PXINT16* n);
PXCODE PXKEYNFLDS(TABLEHANDLE th, PXINT16* n);
PXCODE PXFLDHANDLE(TABLEHANDLE th, const char* name, FIELDHANDLE* fh);
PXCODE PXFLDTYPE(TABLEHANDLE th, FIELDHANDLE fh, PXINT16 bufSize, char* buf);
/* The type code a field is stored with (1 alpha, 2 date, 3 short, 4 long,
 * 5 currency, 6 number; other codes are carried, never read) and its width
 * in bytes: what the type text does not tell apart, as a long and a number
 * both read "N". Both outputs are zeroed first; either missing is 33. */
PXCODE PXFLDCODE(TABLEHANDLE th, FIELDHANDLE fh, PXINT16* code, PXINT16* width);
PXCODE PXFLDNAME(TABLEHANDLE th, FIELDHANDLE fh, PXINT16 bufSize, char* buf);
PXCODE PXTBLMAXSIZE(PXINT16 megabytes);

/* Record movement. */
PXCODE PXRECFIRST(TABLEHANDLE th);
PXCODE PXRECLAST(TABLEHANDLE th);
PXCODE PXRECNEXT(TABLEHANDLE th);
PXCODE PXRECPREV(TABLEHANDLE th);
PXCODE PXRECGOTO(TABLEHANDLE th, RECORDNUMBER n);

/* Record buffers. */
PXCODE PXRECBUFOPEN(TABLEHANDLE th, RECORDHANDLE* rh);
PXCODE PXRECBUFCLOSE(RECORDHANDLE rh);
PXCODE PXRECBUFEMPTY(RECORDHANDLE rh);
PXCODE PXRECGET(TABLEHANDLE th, RECORDHANDLE rh);

/* Field values and dates. */
PXCODE PXGETSHORT(RECORDHANDLE rh, FIELDHANDLE fh, PXINT16* value);
PXCODE PXGETLONG(RECORDHANDLE rh, FIELDHANDLE fh, PXINT32* value);
PXCODE PXGETDOUB(RECORDHANDLE rh, FIELDHANDLE fh, double* value);
PXCODE PXGETALPHA(RECORDHANDLE rh, FIELDHANDLE fh, PXINT16 bufSize, char* buf);
PXCODE PXGETDATE(RECORDHANDLE rh, FIELDHANDLE fh, DATE* value);
PXCODE PXFLDBLANK(RECORDHANDLE rh, FIELDHANDLE fh, PXINT16* blank);
PXCODE PXDATEDECODE(DATE d, PXINT16* month, PXINT16* day, PXINT16* year);
PXCODE PXDATEENCODE(PXINT16 month, PXINT16 day, PXINT16 year, DATE* d);

#ifdef __cplusplus
}
#endif

#endif /* ENGINE_CORE_PX_H */
