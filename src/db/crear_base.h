// Creating a new point-of-sale database for this program: the schema, the settings rows the
// program reads, the business-date control row and the branch row of this site.
#pragma once

#include <QDate>
#include <QString>

namespace db {

// Lengths of the two parts of the site identifier: client code + branch code, 15
// characters in all, like the central server's "000000000000000" (which no site may equal).
constexpr int kLongitudCodigoCliente = 10;
constexpr int kLongitudCodigoSucursal = 5;

// A client or branch code in its stored form: letters and digits only, upper case; a code
// of digits alone shorter than its length is padded with leading zeros. Raises ErrorVB
// (13) with a message naming what is wrong for an empty code, other characters, a wrong
// length, or (client code) all zeros.
QString normalizarCodigoCliente(const QString& codigo);
QString normalizarCodigoSucursal(const QString& codigo);

// Creates the database file ruta and returns the site identifier. Refuses (ErrorVB) when a
// file exists there; a failure after the file was created removes it again. fechaNegocio is
// the business date of the control row (today, from the caller's clock).
QString crearBaseDatos(const QString& ruta, const QString& cliente, const QString& sucursal, const QString& nombre,
                       const QDate& fechaNegocio);

// The schema script (":/db/schema.sql").
QString guionEsquema();

}  // namespace db
