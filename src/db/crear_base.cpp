/*
 * Creates a new point-of-sale database file in one transaction. It normalizes and checks the
 * client and branch codes, loads the schema script from the Qt resource, then runs it and the
 * schema migration. It then inserts the settings rows, the business-date control row and this
 * site's branch row. Codes and script are checked before the file is created, and any later
 * failure closes the connection and deletes the file with its -wal and -shm companions, so no
 * half-built database remains. The result is the site identifier, the client code followed by the
 * branch code.
 */
#include "db/crear_base.h"

#include <QFile>
#include <QRegularExpression>

#include "core/errores.h"
#include "db/conexion.h"
#include "db/migracion_esquema.h"

// The schema is a resource of the static core library; it must be registered by hand.
static void iniciarRecursoEsquema() { Q_INIT_RESOURCE(schema); }

namespace db {
namespace {

// Trims and upper-cases first, so " 12ab " is checked as "12AB". A code shorter than longitud
// passes only when it is all digits, and it is then left-padded with zeros: "123" as a client code
// (10) becomes "0000000123", and "7" as a branch code (5) becomes "00007". A short "12AB", or any
// code longer than longitud, raises.
QString normalizar(const QString& codigo, int longitud, const char* que) {
  const QString c = codigo.trimmed().toUpper();
  static const QRegularExpression alfanumerico(QStringLiteral("^[A-Z0-9]+$"));
  static const QRegularExpression digitos(QStringLiteral("^[0-9]+$"));
  if (c.isEmpty()) throw ErrorVB(errores::kTiposIncompatibles, QStringLiteral("The %1 code is empty").arg(QLatin1String(que)));
  if (!alfanumerico.match(c).hasMatch())
    throw ErrorVB(errores::kTiposIncompatibles,
                  QStringLiteral("The %1 code '%2' may hold only letters A-Z and digits").arg(QLatin1String(que), codigo));
  if (c.size() > longitud || (c.size() < longitud && !digitos.match(c).hasMatch()))
    throw ErrorVB(errores::kTiposIncompatibles, QStringLiteral("The %1 code '%2' must have %3 characters (a code of digits "
                                                               "alone is padded with leading zeros)")
                                                    .arg(QLatin1String(que), codigo)
                                                    .arg(longitud));
  return c.rightJustified(longitud, QLatin1Char('0'));
}

}  // namespace

QString normalizarCodigoCliente(const QString& codigo) {
  const QString c = normalizar(codigo, kLongitudCodigoCliente, "client");
  // Checked after padding, so "0" and "000" are refused as well as ten written zeros.
  if (c == QString(kLongitudCodigoCliente, QLatin1Char('0')))
    throw ErrorVB(errores::kTiposIncompatibles, QStringLiteral("The client code may not be all zeros: that names the central server"));
  return c;
}

QString normalizarCodigoSucursal(const QString& codigo) { return normalizar(codigo, kLongitudCodigoSucursal, "branch"); }

QString guionEsquema() {
  iniciarRecursoEsquema();
  QFile f(QStringLiteral(":/db/schema.sql"));
  // A missing resource raises ErrorVB 1; crearBaseDatos reads the script before creating the file,
  // so this failure leaves nothing on disk.
  if (!f.open(QIODevice::ReadOnly)) throw ErrorVB(1, QStringLiteral("The database schema resource is missing"));
  return QString::fromUtf8(f.readAll());
}

QString crearBaseDatos(const QString& ruta, const QString& cliente, const QString& sucursal, const QString& nombre,
                       const QDate& fechaNegocio) {
  // Both codes and the schema text are obtained before Conexion::crear, so a bad code or a missing
  // script throws while no file exists yet.
  const QString codigoCliente = normalizarCodigoCliente(cliente);
  const QString codigoSucursal = normalizarCodigoSucursal(sucursal);
  const QString esquema = guionEsquema();
  auto c = Conexion::crear(ruta);
  try {
    c->empezar();
    c->ejecutarGuion(esquema);
    actualizarEsquema(*c);
    // A blank or whitespace-only name becomes "Establecimiento " plus the client code; the same
    // name goes into the settings and the branch row.
    const QString nombreSitio = nombre.trimmed().isEmpty() ? QStringLiteral("Establecimiento ") + codigoCliente : nombre.trimmed();
    const std::vector<std::pair<QString, QString>> ajustes = {
        {QStringLiteral("Codigo Cliente"), codigoCliente},
        {QStringLiteral("Codigo Sucursales y Agencias"), codigoSucursal},
        {QStringLiteral("Digitos Codigo Inv"), QStringLiteral("4")},
        {QStringLiteral("Mostrar aviso de no conexion"), QStringLiteral("1")},
        {QStringLiteral("Bloquear Remision Remota"), QStringLiteral("0")},
        {QStringLiteral("REGIMEN"), QStringLiteral("Simplificado")},
        {QStringLiteral("Nombre Establecimiento"), nombreSitio},
        {QStringLiteral("Numero Identificacion"), QString()},
    };
    for (const auto& [n, d] : ajustes)
      c->ejecutarNativo(QStringLiteral("INSERT INTO XX0100 (NOMBRE, DESCRIPCION) VALUES (?, ?)"), {ValorSql::texto(n), ValorSql::texto(d)});
    // The business date is stored as yyyy-MM-dd text in the control row that getFechaSys and
    // getFechaSistema read.
    c->ejecutarNativo(QStringLiteral("INSERT INTO COMANDAS (nombreproducto, fecha) VALUES (?, ?)"),
                      {ValorSql::texto(QStringLiteral("Registro de Control")), ValorSql::texto(fechaNegocio.toString(QStringLiteral("yyyy-MM-dd")))});
    c->ejecutarNativo(QStringLiteral("INSERT INTO SUCYAGEN (Idtercero, Tercero, IdSyA, Nombre, idCliente) VALUES (0, '', ?, ?, ?)"),
                      {ValorSql::texto(codigoSucursal), ValorSql::texto(nombreSitio), ValorSql::texto(codigoCliente)});
    c->confirmar();
  } catch (...) {
    // The connection is released before the files are removed, so none of them is still held open;
    // the rethrow then passes the original error on.
    c.reset();
    QFile::remove(ruta);
    QFile::remove(ruta + QStringLiteral("-wal"));
    QFile::remove(ruta + QStringLiteral("-shm"));
    throw;
  }
  return codigoCliente + codigoSucursal;
}

}  // namespace db
