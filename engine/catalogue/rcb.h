// engine/catalogue/rcb.h: the cursor (record control block) and the cursor
// chain.
//
// A cursor is one position in one table's chain of data blocks. Cursors are
// created zero-filled by the cursor layer's open (CALLOC1) and linked at the
// head of the cursor chain; they are freed by its close. The catalogue owns
// the structure and the chain; the cursor layer and the block pool read and
// write the fields. Calls nothing but the heap of the core, and sets the
// core's note that a cursor is out of sync.
#pragma once

#include <cstdint>

#include "engine/core/upcalls.h"

struct RD;

struct RCB {
  std::uint16_t recordSize;      // copied from the descriptor
  RD* rd;                        // the descriptor the cursor runs over
  std::uint8_t* firstRec;        // first record of the block in the buffer
  std::uint8_t* lastRec;         // last record of the block in the buffer
  std::uint8_t* currRec;         // the record the next forward step yields
  std::int32_t recNum;           // kept by the counting steps
  std::uint16_t fullOffset;      // offset of the last slot of a full block
  std::uint16_t openFirstBlock;  // the descriptor's first and last block
  std::uint16_t openLastBlock;   //   when the cursor was opened
  std::uint8_t* block;           // the current block in the buffer pool
  std::uint16_t slot;            // that block's slot in the pool
  RCB* indexRcb;                 // cursor on the primary index, or null
  std::uint16_t keySize;         // bytes of the key fields
  RCB* nextRcb;                  // next cursor on the cursor chain
  std::uint16_t lostBlock;       // 1: the cursor must find its place again
  RCB* sxRcb;                    // first / next cursor on a maintained secondary index
  std::uint8_t* keyBuf;          // key size + 255 bytes, or null
  std::uint8_t* savedKey;        // record-size bytes, allocated on first save
  std::uint8_t savedStamp;       // the descriptor's byte 0x2f at that save
  // Where the current block lies in the chain, counted from the first
  // block as 1. A chain holds at most the header's usedBlocks blocks, so a
  // walk that counts past it, or meets an end of the chain at the wrong
  // count, has found a chain that loops or is broken. Whatever places a
  // cursor in a block keeps it; 0 while it is not known (a cursor the
  // index placed by block number), until a walk meets an end of the chain.
  std::uint16_t chainPos;
};

// The cursor must find its place again before its next record operation;
// the record-level frame learns that some cursor must.
inline void MARKLOSTBLOCK(RCB* cursor) {
  cursor->lostBlock = 1;
  MARKCURSORLOST();
}

// The cursor chain: the most recently opened cursor first, then each one's
// nextRcb. Every open cursor is on it.
extern RCB* ISAMRCBCHAIN;

RCB* CURRRCBCHAIN();
void SETCURRRCBCHAIN(RCB* head);
// Puts the cursor at the head of the chain.
void LINKCURRRCBCHAIN(RCB* cursor);
// Takes the cursor off the chain; a cursor that is not on it changes nothing.
void UNLINKCURRRCBCHAIN(RCB* cursor);
