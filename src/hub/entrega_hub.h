// The rule of how many pending records go out in one fetch, shared by every store of the hub.
//
// A fetch carries at most maximoRegistros records and at most maximoBytes of JSON (a single
// record larger than that goes alone). It never ends in the middle of a delivery order when
// the rest of the order would fit in the next fetch: the agent books an order line without
// customer fields on the customer of the line before it, so the order's records should
// arrive together where they can.
#pragma once

#include <QString>
#include <vector>

namespace hub {

// A fetch is capped below the agent's 64 MiB reply limit.
inline constexpr qint64 kBytesPorEntrega = qint64(8) * 1024 * 1024;
// A record's size in a fetch is taken as its members' lengths plus this (the member names,
// quotes and separators).
inline constexpr qint64 kBytesFijosPorRegistro = 600;

// What the rule needs to know of one pending record.
struct RegistroEntrega {
  QString tabla;
  QString funcion;
  QString campo1, campo2, campo4, campo5, campo6;
  qint64 bytes = 0;  // its JSON text in the fetch, or a close upper bound
};

// How many of candidatos (pending records, oldest first) to deliver now. Pass up to twice
// maximoRegistros candidates when that many are pending, so that an order that crosses the
// limit can be seen whole. Answers at least 1 when candidatos is not empty.
int registrosPorEntregar(const std::vector<RegistroEntrega>& candidatos, int maximoRegistros, qint64 maximoBytes);

}  // namespace hub
