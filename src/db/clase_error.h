// What a database error says about its cause, for the callers that act on it: a record the
// database refuses for its values (the caller skips it and goes on) or a file that cannot
// take writes (the agent says so in its state). The errors carry the engine's result code
// or one of the layer's own numbers; only this module reads the engine's codes.
#pragma once

#include <QString>

class ErrorVB;

namespace db {

// Errors caused by the values of one record rather than by the database: conversions,
// lengths, constraints.
bool esErrorDeDatos(const ErrorVB& error);

// Why the file cannot take writes ("solo lectura", "disco lleno", ...), for an error number
// that means so; empty for any other number. Number 13 reads here as the engine's "disk
// full", although conversions raise a type mismatch under the same number.
QString motivoNoEscribible(int numero);

}  // namespace db
