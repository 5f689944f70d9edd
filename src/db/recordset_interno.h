// How the database layer builds result sets: from rows already read, or over a whole table
// whose rows are read only when something needs them (an updatable set opened on a table
// name is mostly used to add rows).
#pragma once

#include <QString>

#include "db/conexion.h"
#include "db/recordset.h"

namespace db {

RecordsetPtr recordsetDeConsulta(ResultadoConsulta&& r);
// REQUIRES: r.conRowid and a base table. The connection must outlive every use of the set;
// a set used after its connection closed raises an error.
RecordsetPtr recordsetActualizable(Conexion& c, ResultadoConsulta&& r);
RecordsetPtr recordsetDeTabla(Conexion& c, const QString& tabla);

}  // namespace db
