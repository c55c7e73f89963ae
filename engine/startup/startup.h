// engine/startup/startup.h: engine start-up and shut-down.
//
// Owns PXINIT and PXEXIT (declared in px.h), the start-up work
// (ISVALINITSTATE, INITISAMSTATE), the shut-down work (EXITISAMSTATE, also
// the halting clean-up of an internal error) and the load of a sort-order
// image (GETSIG and INITSORTORDER). The top layer of the engine: it calls
// every layer below (settings, the OS layer, the handle list and table
// close, record buffers, descriptors, the block pool, the character order)
// and installs the upcalls through which the lower layers reach the upper
// ones, so that a client that calls PXINIT gets the whole engine. Called by
// clients only.
#pragma once

#include <cstdint>

#include "engine/core/px.h"

// 1 when a start-up may begin (the engine is not running; a halted one may
// start again), else 0 with 82.
std::int16_t ISVALINITSTATE();
// The start-up work with these settings; the error code (0: running).
PXCODE INITISAMSTATE(std::int16_t maxFiles, const char* sortTable, const char* netDir,
                     std::int16_t netType, const char* userName, std::int16_t swapSize);
// The shut-down work: closes every table and releases everything the
// engine holds. Every step runs even when one before it fails, the engine
// ends stopped (a halted one stays halted), and the result is the first
// error met (also left in PX_ERROR_CODE). Flag 1 is the halt after an
// internal error, whose code comes first: the pool's blocks are dropped
// unwritten before anything else, so that the same fault is not met again.
PXCODE EXITISAMSTATE(std::int16_t flag);

// The size of a sort-order image: the text with the order's name, then
// the 1280-byte table from SORTIMAGETABLE on.
inline constexpr std::size_t SORTIMAGETABLE = 101;
inline constexpr std::size_t SORTIMAGESIZE = SORTIMAGETABLE + 1280;
// The signature of a sort-order image from its quoted name: 1 with *sig
// set, or 0 when the text before the table holds no quoted name of at
// most 10 characters.
std::int16_t GETSIG(const char* image, std::uint16_t* sig);
// Sets up the character order from the image (null: the built-in order);
// 1, or 0 when the image is refused. Raises 40 when memory is short.
std::int16_t INITSORTORDER(const char* sortTable);

// Installs every upcall of core/upcalls.h: the one place that does.
void INSTALLUPCALLS();
