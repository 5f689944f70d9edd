// What a database error says about its cause, for the callers that act on it: a record the
// database refuses for its values (the caller skips it and goes on) or a file that cannot
// take writes (the agent says so in its state). The errors carry the engine's result code
// or one of the layer's own numbers; only this module reads the engine's codes.
#pragma once

#include <QString>

#include "core/errores.h"

namespace db {

// An error reported by the engine about the file or a statement: its number is the engine's
// result code. Conversions and the layer's own checks raise plain ErrorVB, whose numbers may
// coincide with the engine's codes (13 is both a type mismatch and "disk full").
class ErrorMotor : public ErrorVB {
 public:
  using ErrorVB::ErrorVB;
};

// Errors caused by the values of one record rather than by the database: conversions,
// lengths, constraints.
bool esErrorDeDatos(const ErrorVB& error);

// Why the file cannot take writes ("solo lectura", "disco lleno", ...), for an engine error
// that means so; empty for any other error.
QString motivoNoEscribible(const ErrorVB& error);

}  // namespace db
