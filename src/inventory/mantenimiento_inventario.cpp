/*
 * Handles the exchange of the supply, product and RZS catalogues with the central server, and
 * corrects the local stock balances, all over one DAO connection. Tables 1 to 3 in COMUNICACIONES
 * stand for INSUMOS, PRODUCTOS and RZS. The set methods queue rows or requests for the central
 * server through the queue. The get methods read back, count or test what is pending or already
 * sent. Writes with several steps run in one Transaccion that is committed only after the last
 * step.
 */
#include "inventory/mantenimiento_inventario.h"

#include "core/conversiones.h"
#include "core/valores_programa.h"
#include "db/dao_conexion.h"
#include "json/json.h"
#include "queue/cola_comunicaciones.h"
#include "queue/registro_cambio.h"

namespace {

// Read once at static initialisation; every query built by deServidor compares DESTINO with this
// value.
const QString kServidor = registroCambio::servidorCentral();

// "FROM COMUNICACIONES" narrowed to the records for the central server, then to condicion.
QString deServidor(const char* condicion) {
  return QStringLiteral("FROM COMUNICACIONES WHERE DESTINO = '") + kServidor + QStringLiteral("' AND ") +
         QLatin1String(condicion);
}

}  // namespace

MantenimientoInventario::MantenimientoInventario(DAO_Conexion& dao, ColaComunicaciones& cola,
                                                 const ValoresPrograma& valores)
    : dao_(dao), cola_(cola), valores_(valores) {}

// An empty result gives the JSON literal null rather than an empty list, so callers see "null"
// when nothing matches.
QString MantenimientoInventario::jsonDe(const QString& sSql) {
  db::RecordsetPtr rs = dao_.Query(sSql);
  if (DAO_Conexion::RsVacio(rs)) return QStringLiteral("null");
  return recordsetAJSON(*rs);
}

// The query must name its count cantidad; no row counts as 0.
int32_t MantenimientoInventario::contar(const QString& sSql) {
  db::RecordsetPtr rs = dao_.Query(sSql);
  if (DAO_Conexion::RsVacio(rs)) return 0;
  return vb::CLng(rs->value(QStringLiteral("cantidad")));
}

// Returns at most 50 unsent records per call. The Num variant counts the same set, and NumAll also
// counts records already sent.
QString MantenimientoInventario::getInusmosProductosRzs() {
  return jsonDe(QStringLiteral("SELECT TOP 50 * ") +
                deServidor("(tabla = 1 or tabla = 2 or tabla = 3) AND ENVIADO = FALSE"));
}

int32_t MantenimientoInventario::getInusmosProductosRzsNum() {
  return contar(QStringLiteral("SELECT count(*) as cantidad ") +
                deServidor("(tabla = 1 or tabla = 2 or tabla = 3) AND ENVIADO = FALSE"));
}

int32_t MantenimientoInventario::getInusmosProductosRzsNumAll() {
  return contar(QStringLiteral("SELECT count(*) as cantidad ") +
                deServidor("(tabla = 1 or tabla = 2 or tabla = 3)"));
}

QString MantenimientoInventario::setInusmosProductosRzs() {
  // All or nothing: half a snapshot would leave the server with a partial catalogue.
  Transaccion t(dao_);
  // Clears the pending rows of the three tables for every destination, not only the central
  // server, so the snapshot replaces any changes queued earlier.
  dao_.comando(QStringLiteral("delete from comunicaciones where tabla = 1 or tabla = 2 or tabla = 3"));
  // The E requests are queued before the rows. Table numbers 1, 2 and 3 index tablas below as
  // tabla - 1.
  for (int16_t tabla = 1; tabla <= 3; ++tabla) cola_.setSolicitudIPR(tabla, QStringLiteral("E"), kServidor);
  const QString tablas[] = {QStringLiteral("INSUMOS"), QStringLiteral("PRODUCTOS"), QStringLiteral("RZS")};
  for (int16_t tabla = 1; tabla <= 3; ++tabla) {
    db::RecordsetPtr rs = dao_.Query(QStringLiteral("SELECT * FROM ") + tablas[tabla - 1]);
    cola_.setComunicacionTabla(*rs, tabla);
  }
  t.commit();
  return QString();
}

QString MantenimientoInventario::setSolicitudInusmosProductosRzs() {
  {
    // The local supplies go only together with the request that brings them back.
    Transaccion t(dao_);
    dao_.comando(QStringLiteral("delete from insumos"));
    for (int16_t tabla = 1; tabla <= 3; ++tabla) cola_.setSolicitudIPR(tabla, QStringLiteral("A"), kServidor);
    t.commit();
  }
  // Unlike getInusmosProductosRzs, this returns every pending record rather than the first 50, and
  // it reads them after the commit.
  return jsonDe(QStringLiteral("SELECT * ") +
                deServidor("(tabla = 1 or tabla = 2 or tabla = 3) AND ENVIADO = FALSE"));
}

// True once the central server has any sent record of tables 1 to 3 with SERVICIO = 1.
bool MantenimientoInventario::getSolicitudInusmosProductosRzs() {
  db::RecordsetPtr rs =
      dao_.Query(QStringLiteral("SELECT * ") +
                 deServidor("(tabla = 1 or tabla = 2 or tabla = 3) AND SERVICIO = 1 AND ENVIADO = TRUE"));
  return !DAO_Conexion::RsVacio(rs);
}

void MantenimientoInventario::corregirSaldosInventario() {
  // One transaction: a failed step leaves neither half-corrected balances nor a stray AUX
  // table that would block the next run.
  Transaccion t(dao_);
  dao_.comando(QStringLiteral("CREATE TABLE AUX (CODIGO NUMERIC, NOMBRE TEXT, SALDO NUMERIC, U_FECHA TEXT)"));
  dao_.comando(QStringLiteral("INSERT INTO AUX SELECT * FROM UltimoRegistroInventario"));
  // CSTR turns the numeric AUX code into text so it matches INSUMOS.CODIGO.
  dao_.comando(QStringLiteral("UPDATE INSUMOS AS I INNER JOIN AUX AS A ON CSTR(A.CODIGO) = I.CODIGO SET I.UINVF = "
                              "A.U_FECHA, I.UINVC = A.SALDO"));
  dao_.comando(QStringLiteral("DROP TABLE AUX"));
  dao_.comando(QStringLiteral("CREATE TABLE AUX (CODIGO NUMERIC, SALDO NUMERIC)"));
  // Every supply first takes its last inventory count. The join below then overwrites only the
  // supplies that have a balance at the last closing, so the rest keep UINVC.
  dao_.comando(QStringLiteral("UPDATE INSUMOS SET CANTKAL = UINVC"));
  dao_.comando(QStringLiteral("INSERT INTO AUX SELECT CODIGO, SALDO FROM SaldoInsumosUltimoCierre"));
  dao_.comando(QStringLiteral("UPDATE INSUMOS AS I INNER JOIN AUX AS A ON CSTR(A.CODIGO) = I.CODIGO SET I.CANTKAL = "
                              "A.SALDO"));
  dao_.comando(QStringLiteral("DROP TABLE AUX"));
  t.commit();
}

// Truncates the caller's Codigo in place to digitosCodigoInv characters. If a longer code starts
// with that prefix, the result is the highest such code plus one. Otherwise the result is the
// prefix padded with zeros and ending in 1: with n = 4 and Codigo "12", that gives "12" + "000" +
// "1" = 120001.
Variant MantenimientoInventario::NuevoCodigo(QString& Codigo) {
  const int n = valores_.digitosCodigoInv;
  Codigo = vb::Left(Codigo, n);
  const QString prefijo = DAO_Conexion::ValidarSql(Codigo);
  db::RecordsetPtr rs = dao_.Query(QStringLiteral("SELECT MAX(CODIGO) AS COD FROM INSUMOS WHERE CODIGO LIKE '") + prefijo +
                                   QStringLiteral("%' AND NOT CODIGO = '") + prefijo + QStringLiteral("' "));
  if (!DAO_Conexion::RsVacio(rs)) {
    const Variant cod = rs->value(QStringLiteral("COD"));
    // A NULL maximum means no code matched, so control falls through to the first code.
    if (!cod.esNulo()) return Variant(vb::CLng(cod) + 1);
  }
  return Variant(vb::CLng(Variant(Codigo + QString(qMax(n - 1, 0), QLatin1Char('0')) + QStringLiteral("1"))));
}
