// Brings a point-of-sale database to the layout this program relies on, keeping every row:
// PRODUCTOS, RZS and COMANDAS in the schema's column order and widths (row images are read
// by position), and the indexes over text columns built on the lookup key (see plegado.h),
// so that case-insensitive lookups by name or code use them, and the script's other indexes. Runs when a database is created and
// each time one is opened; a database already up to date is left untouched.
#pragma once

#include <QStringList>

namespace db {

class Conexion;

// Raises ErrorVB when a step fails; the database is then left as it was. Answers what it
// could not do without harm to the data (an index over a column the table lacks), for the console.
QStringList actualizarEsquema(Conexion& c);

}  // namespace db
