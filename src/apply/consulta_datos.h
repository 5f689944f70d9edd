// consultaDatos: DAO_Conexion::Query for values that come from outside (the server, the
// settings, the database). Query reads a text holding "::" as a named parameter and runs a
// statement whose first parameter is the empty text without any parameters; such values are
// written into the statement instead, as literals with their apostrophes doubled, so that any
// value selects exactly the rows that hold it.
#pragma once

#include <QString>

#include "db/dao_conexion.h"

// REQUIRES: sSql has one "?" outside quoted literals per element of valores.
db::RecordsetPtr consultaDatos(DAO_Conexion& dao, const QString& sSql, const Parametros& valores = {});
