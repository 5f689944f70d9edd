/*
 * Keeps named text values in ESTADO_SINCRONIZADOR and creates the table on construction when it is
 * missing. leer and guardar run their statements through the shared DAO_Conexion, so a value
 * written inside an open transaction goes with it.
 */
#include "queue/estado_sincronizador.h"

#include "core/conversiones.h"
#include "db/conexion.h"
#include "db/dao_conexion.h"

bool existeTabla(DAO_Conexion& dao, const QString& nombre) {
  // The name is bound and compared with NOCASE, so a table created in any letter case is found.
  return !DAO_Conexion::RsVacio(dao.consultaDatos(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"), {Variant(nombre)}));
}

void crearTablaSiFalta(DAO_Conexion& dao, const QString& nombre, const QString& ddl) {
  if (!existeTabla(dao, nombre)) dao.conexion().ejecutarGuion(ddl);
}

EstadoSincronizador::EstadoSincronizador(DAO_Conexion& dao) : dao_(dao) {
  crearTablaSiFalta(dao_, QStringLiteral("ESTADO_SINCRONIZADOR"),
                    QStringLiteral("CREATE TABLE IF NOT EXISTS ESTADO_SINCRONIZADOR (Clave TEXT(100) PRIMARY KEY COLLATE "
                                   "NOCASE, Valor LONGTEXT)"));
}

QString EstadoSincronizador::leer(const QString& clave) {
  auto rs = dao_.consultaDatos(QStringLiteral("SELECT Valor FROM ESTADO_SINCRONIZADOR WHERE Clave = ?"), {Variant(clave)});
  if (DAO_Conexion::RsVacio(rs)) return QString();
  const Variant v = rs->value(QStringLiteral("Valor"));
  // A null or empty Valor reads as an empty string, the same as a missing key, so callers cannot
  // tell the two apart.
  return (v.esNulo() || v.esVacio()) ? QString() : vb::CStr(v);
}

void EstadoSincronizador::guardar(const QString& clave, const QString& valor) {
  // An update that changes no row means the key is new, so the insert follows. An existing key
  // keeps its one row.
  if (dao_.comandoDatos(QStringLiteral("UPDATE ESTADO_SINCRONIZADOR SET Valor = ? WHERE Clave = ?"),
                        {Variant(valor), Variant(clave)}) > 0)
    return;
  dao_.comandoDatos(QStringLiteral("INSERT INTO ESTADO_SINCRONIZADOR (Clave, Valor) VALUES (?, ?)"),
                    {Variant(clave), Variant(valor)});
}
