// Site settings and the business date: lookups in the settings table XX0100 and in the
// control row of COMANDAS.
#include "core/conversiones.h"
#include "core/errores.h"
#include "core/valores_programa.h"
#include "db/dao_conexion.h"
#include "queue/registro_cambio.h"

namespace {

// The central server's site identifier, as registroCambio reports it; getSyASys refuses a site
// identifier equal to it.
const QString kSitioServidor = registroCambio::servidorCentral();

// One column of the first row as text; a missing row or a null value raises, as reading
// the field of an empty result set does.
QString leerUnico(DAO_Conexion& dao, const QString& sql, const QString& columna) {
  auto rs = dao.Query(sql);
  const QString valor = vb::CStr(rs->value(columna));
  DAO_Conexion::CerrarRs(rs);
  return valor;
}

// True only when a row exists and its clavesys column is non-null text equal to "1"; no row, Null,
// "0", "true" or any other text all give false. The statement must alias its column as clavesys.
bool leerBandera(DAO_Conexion& dao, const QString& sql) {
  auto rs = dao.Query(sql);
  bool r = false;
  if (!DAO_Conexion::RsVacio(rs)) {
    const Variant v = rs->value(QStringLiteral("clavesys"));
    r = !v.esNulo() && vb::CStr(v) == QLatin1String("1");
  }
  DAO_Conexion::CerrarRs(rs);
  return r;
}

}  // namespace

QString DAO_Conexion::getRegimen() {
  return leerUnico(*this, QStringLiteral("SELECT DESCRIPCION AS clavesys FROM XX0100 WHERE UCASE(NOMBRE) = 'REGIMEN'"),
                   QStringLiteral("clavesys"));
}

bool DAO_Conexion::getEsTerminalCliente() {
  return leerBandera(*this, QStringLiteral("SELECT DESCRIPCION AS clavesys FROM XX0100 WHERE NOMBRE = 'Terminal Cliente'"));
}

// With two setting names joined by OR, only the first row the query returns decides the answer.
bool DAO_Conexion::getEsServidor() {
  return leerBandera(*this, QStringLiteral("SELECT DESCRIPCION AS clavesys FROM XX0100 WHERE NOMBRE = 'Servidor Uno Uno' Or "
                                           "NOMBRE = 'Servidor Uno Muchos'"));
}

QString DAO_Conexion::getNombreCliente() {
  return leerUnico(*this,
                   QStringLiteral("SELECT DESCRIPCION AS cliente FROM XX0100 WHERE UCASE(NOMBRE) = 'Nombre Establecimiento'"),
                   QStringLiteral("cliente"));
}

QString DAO_Conexion::getIpServidor() {
  return leerUnico(*this, QStringLiteral("SELECT DESCRIPCION AS IpRemota FROM XX0100 WHERE UCASE(NOMBRE) = 'Ip Servidor Remoto'"),
                   QStringLiteral("IpRemota"));
}

QString DAO_Conexion::getCodigoCliente() {
  return leerUnico(*this, QStringLiteral("SELECT DESCRIPCION AS idCliente FROM XX0100 WHERE UCASE(NOMBRE) = 'Codigo Cliente'"),
                   QStringLiteral("idCliente"));
}

// The site identifier is the client code followed by the branch code, each read from its own
// setting row through leerUnico, so either lookup raises when its row is missing.
QString DAO_Conexion::getSyASys() {
  const QString sucursal = leerUnico(
      *this, QStringLiteral("SELECT DESCRIPCION AS idSyA FROM XX0100 WHERE UCASE(NOMBRE) = 'Codigo Sucursales y Agencias'"),
      QStringLiteral("idSyA"));
  const QString sitio = getCodigoCliente() + sucursal;
  // Records addressed to the central server would otherwise be taken for this site's own.
  if (sitio.isEmpty() || sitio == kSitioServidor)
    throw ErrorVB(errores::kTiposIncompatibles,
                  QStringLiteral("The site identifier '%1' (settings \"Codigo Cliente\" and \"Codigo Sucursales y Agencias\") "
                                 "is empty or is the central server's")
                      .arg(sitio));
  return sitio;
}

// Answers empty text both when no setting has the name and when its value is Null, so callers
// cannot tell the two apart; the name is compared upper-cased on both sides.
QString DAO_Conexion::getVariableEntorno(const QString& nombre) {
  // The name is escaped: a name with an apostrophe would otherwise break the statement.
  auto rs = Query(QStringLiteral("select TOP 1 DESCRIPCION from XX0100 WHERE UCASE(NOMBRE) = UCASE('") + ValidarSql(nombre) +
                  QStringLiteral("')"));
  QString r;
  if (!RsVacio(rs)) {
    const Variant v = rs->value(QStringLiteral("descripcion"));
    if (!v.esNulo()) r = vb::CStr(v);
  }
  CerrarRs(rs);
  return r;
}

// The SQL formats the control row's date as dd/mm/yyyy, which convertirFecha then turns into
// yyyy-mm-dd.
QString DAO_Conexion::getFechaSys() {
  QString fecha = leerUnico(
      *this, QStringLiteral("SELECT FORMAT(FECHA, 'dd/mm/yyyy') as fech FROM COMANDAS WHERE NOMBREPRODUCTO = 'Registro de Control'"),
      QStringLiteral("fech"));
  return convertirFecha(fecha, false);
}

// Unlike getFechaSys, the date comes back as the Fecha field converts to text, with no
// reformatting; the product name is bound through Query as a positional parameter.
QString DAO_Conexion::getFechaSistema() {
  auto rs = Query(QStringLiteral("Select * from Comandas where NombreProducto = ?"), {Variant("Registro de Control")});
  const QString fecha = vb::CStr(rs->value(QStringLiteral("Fecha")));
  CerrarRs(rs);
  return fecha;
}

// fecha is taken by reference and loses its separators in place. Forward, dd/mm/yyyy becomes
// ddmmyyyy, and the 1-based Mid pieces from 5, 3 (length 2) and 1 (length 2) give yyyy-mm-dd. With
// rev, yyyy-mm-dd becomes yyyymmdd, and the pieces 7 (2), 5 (2) and 1 (4) give dd/mm/yyyy. Input
// of another shape is sliced the same way without checks.
QString DAO_Conexion::convertirFecha(QString& fecha, bool rev) {
  if (!rev) {
    fecha.remove(QLatin1Char('/'));
    return vb::Mid(fecha, 5) + QLatin1Char('-') + vb::Mid(fecha, 3, 2) + QLatin1Char('-') + vb::Mid(fecha, 1, 2);
  }
  fecha.remove(QLatin1Char('-'));
  return vb::Mid(fecha, 7, 2) + QLatin1Char('/') + vb::Mid(fecha, 5, 2) + QLatin1Char('/') + vb::Mid(fecha, 1, 4);
}

void cargarVariablesEntorno(DAO_Conexion& dao, ValoresPrograma& valores) {
  const QString digitos = dao.getVariableEntorno(QStringLiteral("Digitos Codigo Inv"));
  // 4 stays when the setting is missing (empty text), is not numeric, or is out of range.
  valores.digitosCodigoInv = 4;
  if (vb::esTextoNumerico(digitos)) {
    // A count of digits: a whole number of the setting's type, not below zero.
    const double d = vb::CDbl(Variant(digitos));
    // The bounds keep CInt's rounded result within 0 to 32767: "12" gives 12, while "-3" or
    // "40000" keep 4 and write a warning to the console.
    if (d > -0.5 && d < 32767.5)
      valores.digitosCodigoInv = vb::CInt(Variant(digitos));
    else
      dao.avisos().escribirConsola(QStringLiteral("Ajuste \"Digitos Codigo Inv\" fuera de rango (%1): se usa 4").arg(digitos));
  }
  // Any value but exactly "1", a missing setting included, leaves remote remission unblocked.
  valores.bloquearRemisionRemota = dao.getVariableEntorno(QStringLiteral("Bloquear Remision Remota")) == QLatin1String("1");
}
