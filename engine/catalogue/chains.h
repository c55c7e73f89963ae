// engine/catalogue/chains.h: the descriptor chain and the cursor chain.
//
// Owns the head of the descriptor chain (ISAMRDCHAIN) and its operations;
// the cursor chain's head and operations are declared with the cursor
// (rcb.h) and defined here. Descriptors of tables and secondary indexes sit
// on the chain, newest first; primary-index descriptors (file types 1 and
// 4) hang off their table instead and are never linked, unlinked or found
// by name. Calls the descriptor layout (rdlayout.h) and the character
// order. Called by descriptor loading and release, the block pool's save
// and flush, the cursor layer, the start-up and the table calls above.
#pragma once

#include <cstdint>

#include "engine/catalogue/rcb.h"

struct RD;

extern RD* ISAMRDCHAIN;

RD* CURRRDCHAIN();
void SETCURRRDCHAIN(RD* head);
// Puts the descriptor at the head; nothing for a primary-index descriptor.
void LINKCURRRDCHAIN(RD* rd);
// Takes the descriptor off the chain; nothing for a primary-index
// descriptor or one that is not on the chain.
void UNLINKCURRRDCHAIN(RD* rd);
// Links every descriptor of a separate list (following nextRd) at the head,
// one by one, so that the list ends up reversed in front of the chain.
void ADDTOCURRRDCHAIN(RD* list);
// The first descriptor on the chain whose full name equals the name
// ignoring case, else null.
RD* INRDCHAIN(const char* fullName);
