// The Access (Jet) SQL dialect over SQLite: turns a statement written for Access into one
// SQLite runs with the same meaning. A small tokenizer (quoted strings respected) drives
// local rewrites ([names], `names`, TRUE/FALSE, #date# literals, & concatenation, functions
// whose names clash with SQLite keywords) and structural ones (TOP n, also inside each part
// of a UNION; UPDATE ... INNER JOIN ... SET). It also learns which column each placeholder
// feeds (INSERT ... VALUES, UPDATE ... SET, "column op ?") so that values are converted to
// the column's type as Access does, and converts literals written into typed columns.
// As in Access, "double-quoted" text is a string literal, not a name: quote names with
// [brackets] or `backticks`.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "db/tipos_columna.h"

namespace db {

// What a placeholder feeds.
struct DestinoParametro {
  bool conocido = false;
  bool escritura = false;  // written into the column (else compared with it)
  ClaseTipo clase = ClaseTipo::Desconocido;
  int longitud = 0;
  QString columna;
};

struct SentenciaJet {
  QString sql;  // SQLite text; placeholder k (1-based, in order of first appearance) is "?k"
  std::vector<QString> nombresParametro;    // per placeholder: the name of ":name", or empty for "?"
  std::vector<DestinoParametro> destinos;   // per placeholder
  bool esConsulta = false;                  // SELECT: returns rows
  bool cambiaEsquema = false;               // CREATE, DROP, ALTER
  QString tablaBase;                        // the single table a SELECT reads, when it has one
  bool conRowid = false;                    // first column is the base table's rowid
  std::vector<std::pair<QString, QString>> alias;  // lower-case alias or table name -> table
};

using BuscarTabla = std::function<const InfoTabla*(const QString& nombre)>;

// REQUIRES: esquema answers nullptr for unknown tables. Raises ErrorVB (SQLite's generic error
// number 1) for text the tokenizer cannot read (an unterminated string, a bad #date#), and
// kErrorTipoDatos / kErrorCampoPequeno for a literal that does not fit its column.
// pedirRowid: for a SELECT over one table, add that table's rowid as the first column (for
// updatable result sets).
// plegarTextos: text comparisons ignore the case of every Windows-1252 letter (see plegado.h);
// off, text columns compare by their declared collation.
SentenciaJet traducirJet(const QString& jet, const BuscarTabla& esquema, bool pedirRowid = false, bool plegarTextos = true);

// Column name of the rowid added by pedirRowid.
inline constexpr const char* kColumnaRowid = "__rowid__";

}  // namespace db
