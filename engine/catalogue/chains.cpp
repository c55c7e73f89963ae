/*
 * Keeps two intrusive singly linked lists, one of descriptors and one of cursors, so linking
 * allocates nothing and unlinking frees nothing. Insertion is at the head; removal walks from the
 * head to find the predecessor. The setters swap a whole list by replacing its global head.
 */
#include "engine/catalogue/chains.h"

#include "engine/catalogue/charorder.h"
#include "engine/catalogue/rdquery.h"
#include "engine/catalogue/rdlayout.h"

RD* ISAMRDCHAIN = nullptr;
RCB* ISAMRCBCHAIN = nullptr;

RD* CURRRDCHAIN() { return ISAMRDCHAIN; }
void SETCURRRDCHAIN(RD* head) { ISAMRDCHAIN = head; }

void LINKCURRRDCHAIN(RD* rd) {
  if (ISINDEX(rd) != 0) return;
  rd->nextRd = ISAMRDCHAIN;
  ISAMRDCHAIN = rd;
}

void UNLINKCURRRDCHAIN(RD* rd) {
  if (ISINDEX(rd) != 0) return;
  if (ISAMRDCHAIN == rd) {
    ISAMRDCHAIN = rd->nextRd;
    return;
  }
  for (RD* p = ISAMRDCHAIN; p != nullptr; p = p->nextRd) {
    if (p->nextRd == rd) {
      p->nextRd = rd->nextRd;
      return;
    }
  }
}

void ADDTOCURRRDCHAIN(RD* list) {
  while (list != nullptr) {
    // Read before linking, because LINKCURRRDCHAIN overwrites nextRd and the rest of the list
    // would be lost.
    RD* next = list->nextRd;
    LINKCURRRDCHAIN(list);
    list = next;
  }
}

RD* INRDCHAIN(const char* fullName) {
  for (RD* p = ISAMRDCHAIN; p != nullptr; p = p->nextRd)
    if (CAPEQUAL(RFILENAME(p), fullName) != 0) return p;
  return nullptr;
}

RCB* CURRRCBCHAIN() { return ISAMRCBCHAIN; }
void SETCURRRCBCHAIN(RCB* head) { ISAMRCBCHAIN = head; }

void LINKCURRRCBCHAIN(RCB* cursor) {
  // The cursor must not be on the chain already: relinking the head would point it at itself and
  // make later walks endless.
  cursor->nextRcb = ISAMRCBCHAIN;
  ISAMRCBCHAIN = cursor;
}

void UNLINKCURRRCBCHAIN(RCB* cursor) {
  if (ISAMRCBCHAIN == cursor) {
    ISAMRCBCHAIN = cursor->nextRcb;
    return;
  }
  for (RCB* p = ISAMRCBCHAIN; p != nullptr; p = p->nextRcb) {
    if (p->nextRcb == cursor) {
      // The removed cursor keeps its own nextRcb, which still points into the chain.
      p->nextRcb = cursor->nextRcb;
      return;
    }
  }
}
