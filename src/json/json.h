// The JSON module: a tolerant reader of the server's JSON text, which collects error lines
// instead of failing, and the writer that turns query rows into the JSON text sent to the
// server (every value written as a JSON string).
//
// leerJSON never throws. It returns the top-level object or list, or the empty marker when the
// text (after blanks and comments) starts with neither "{" nor "[". Callers must test
// getErroresJSON(): an empty text means the last parse was clean. The error text is module
// state shared by all callers (the program runs on one thread).
#pragma once

#include <QString>

#include "core/fuente_filas.h"
#include "json/json_valor.h"

// Containers nested deeper than this end the read with an error line instead of exhausting
// the stack.
inline constexpr int kProfundidadMaximaJSON = 512;

JsonValor leerJSON(const QString& texto);
QString getErroresJSON();

// The rows from the current one to the end as a JSON list of objects; "null" when the source
// is at its end or before its start. Leaves the source at its end.
QString recordsetAJSON(FuenteFilas& rs);

// The text escaped for use between double quotes, by Windows-1252 code: controls and codes
// above 127 as \u00XX, "&", "{", "}" as \u0026, \u007B, \u007D, the apostrophe as a space.
QString escaparTextoJSON(const QString& texto);
// The same escaping with the apostrophe kept: for a relay that passes on what it was given
// (the apostrophe rule belongs to the agent's outbound batch).
QString escaparTextoJSONIntacto(const QString& texto);
// The same, appended to destino without a text of its own in between: for long replies built
// piece by piece.
void agregarTextoJSONIntacto(QString& destino, QStringView texto);
