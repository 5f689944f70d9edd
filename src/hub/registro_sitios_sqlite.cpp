/*
 * Stores the register in SQLite through DAO_Conexion, with positional parameters and rows read by
 * column name, so SELECT * serves. Identifiers are compared with plain =, not upper(). New row
 * numbers come from last_insert_rowid() right after each INSERT. insertarOperador and anotarVistos
 * run their statements inside a Transaccion and commit at the end.
 */
#include "hub/registro_sitios_sqlite.h"

#include <QDateTime>

#include "core/conversiones.h"
#include "db/dao_conexion.h"

namespace hub {

namespace {

QString ahora() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

QString texto(const db::RecordsetPtr& rs, const char* campo) {
  const Variant v = rs->value(QString::fromLatin1(campo));
  // A NULL column reads as a null QString instead of the Variant's own conversion.
  return v.esNulo() ? QString() : v.aTexto();
}

SitioHub leerSitio(const db::RecordsetPtr& rs) {
  SitioHub s;
  s.id = vb::CLng(rs->value(QStringLiteral("id")));
  s.idSyA = texto(rs, "idSyA");
  s.nombre = texto(rs, "Nombre");
  s.clave = texto(rs, "Clave");
  s.revocado = vb::CLng(rs->value(QStringLiteral("Revocado"))) != 0;
  s.creado = texto(rs, "Creado");
  s.ultimaPeticion = texto(rs, "UltimaPeticion");
  s.ultimaDireccion = texto(rs, "UltimaDireccion");
  s.ultimoError = texto(rs, "UltimoError");
  s.ultimoEntregado = vb::CLng(rs->value(QStringLiteral("UltimoEntregado")));
  return s;
}

OperadorHub leerOperador(const db::RecordsetPtr& rs) {
  OperadorHub o;
  o.id = vb::CLng(rs->value(QStringLiteral("id")));
  o.nombre = texto(rs, "Nombre");
  o.clave = texto(rs, "Clave");
  o.revocado = vb::CLng(rs->value(QStringLiteral("Revocado"))) != 0;
  o.creado = texto(rs, "Creado");
  return o;
}

qint64 ultimoId(DAO_Conexion& dao) {
  // Must follow the INSERT on the same connection with no other insert between, since
  // last_insert_rowid() reports that connection's latest row.
  return vb::CLng(dao.consultaDatos(QStringLiteral("SELECT last_insert_rowid() AS nuevo"))->value(QStringLiteral("nuevo")));
}

}  // namespace

qint64 RegistroSitiosSQLite::insertarSitio(const QString& idSyA, const QString& nombre, const QString& hash) {
  dao_.comandoDatos(QStringLiteral("INSERT INTO SITIOS (idSyA, Nombre, Clave, Creado) VALUES (?, ?, ?, ?)"),
                    {idSyA, nombre, hash, ahora()});
  return ultimoId(dao_);
}

QList<SitioHub> RegistroSitiosSQLite::sitios() {
  QList<SitioHub> lista;
  for (db::RecordsetPtr rs = dao_.consultaDatos(QStringLiteral("SELECT * FROM SITIOS ORDER BY id")); !rs->eof(); rs->moveNext())
    lista << leerSitio(rs);
  return lista;
}

std::optional<SitioHub> RegistroSitiosSQLite::buscarSitio(const QString& idSyA) {
  db::RecordsetPtr rs = dao_.consultaDatos(QStringLiteral("SELECT * FROM SITIOS WHERE idSyA = ?"), {idSyA});
  if (DAO_Conexion::RsVacio(rs)) return std::nullopt;
  return leerSitio(rs);
}

RegistroSitios::ConsultaSitio RegistroSitiosSQLite::consultarSitio(const QString& idSyA) {
  db::RecordsetPtr rs = dao_.consultaDatos(
      QStringLiteral("SELECT EXISTS (SELECT 1 FROM SITIOS) AS hay, s.* FROM (SELECT 1 AS uno) AS u "
                     "LEFT JOIN SITIOS AS s ON s.idSyA = ?"),
      {idSyA});
  ConsultaSitio c;
  // An empty recordset leaves both members at their defaults.
  if (DAO_Conexion::RsVacio(rs)) return c;
  c.haySitios = vb::CLng(rs->value(QStringLiteral("hay"))) != 0;
  if (!rs->value(QStringLiteral("id")).esNulo()) c.sitio = leerSitio(rs);
  return c;
}

bool RegistroSitiosSQLite::revocarSitio(qint64 id) {
  return dao_.comandoDatos(QStringLiteral("UPDATE SITIOS SET Clave = '', Revocado = 1 WHERE id = ?"),
                      {static_cast<int32_t>(id)}) > 0;
}

bool RegistroSitiosSQLite::cambiarClaveSitio(qint64 id, const QString& hash) {
  return dao_.comandoDatos(QStringLiteral("UPDATE SITIOS SET Clave = ?, Revocado = 0 WHERE id = ?"),
                           {hash, static_cast<int32_t>(id)}) > 0;
}

bool RegistroSitiosSQLite::haySitios() {
  return !DAO_Conexion::RsVacio(dao_.consultaDatos(QStringLiteral("SELECT id FROM SITIOS LIMIT 1")));
}

qint64 RegistroSitiosSQLite::insertarOperador(const QString& nombre, const std::function<QString(qint64 id)>& hashPara) {
  // The operator is inserted without a key and its hash set once the number is known; both writes
  // are committed together by t.commit().
  Transaccion t(dao_);
  dao_.comandoDatos(QStringLiteral("INSERT INTO OPERADORES (Nombre, Creado) VALUES (?, ?)"), {nombre, ahora()});
  const qint64 nuevo = ultimoId(dao_);
  dao_.comandoDatos(QStringLiteral("UPDATE OPERADORES SET Clave = ? WHERE id = ?"), {hashPara(nuevo), static_cast<int32_t>(nuevo)});
  t.commit();
  return nuevo;
}

QList<OperadorHub> RegistroSitiosSQLite::operadores() {
  QList<OperadorHub> lista;
  for (db::RecordsetPtr rs = dao_.consultaDatos(QStringLiteral("SELECT * FROM OPERADORES ORDER BY id")); !rs->eof(); rs->moveNext())
    lista << leerOperador(rs);
  return lista;
}

bool RegistroSitiosSQLite::revocarOperador(qint64 id) {
  return dao_.comandoDatos(QStringLiteral("UPDATE OPERADORES SET Clave = '', Revocado = 1 WHERE id = ?"),
                      {static_cast<int32_t>(id)}) > 0;
}

std::optional<OperadorHub> RegistroSitiosSQLite::buscarOperador(qint64 id) {
  db::RecordsetPtr rs = dao_.consultaDatos(QStringLiteral("SELECT * FROM OPERADORES WHERE id = ? AND Revocado = 0"),
                                   {static_cast<int32_t>(id)});
  if (DAO_Conexion::RsVacio(rs)) return std::nullopt;
  return leerOperador(rs);
}

void RegistroSitiosSQLite::anotarVistos(const QList<VistoSitio>& vistos) {
  Transaccion t(dao_);
  for (const VistoSitio& v : vistos) {
    // An empty hora means no request to note. The <= test keeps a later time already stored from
    // being replaced and lets an equal one through; a NULL stored time fails the test, so nothing
    // is written.
    if (!v.hora.isEmpty())
      dao_.comandoDatos(
          QStringLiteral("UPDATE SITIOS SET UltimaPeticion = ?, UltimaDireccion = ? WHERE idSyA = ? AND UltimaPeticion <= ?"),
          {v.hora, v.direccion, v.idSyA, v.hora});
    // Only a strictly higher id is written: a stored 40 against 35 stays 40, and 0 is skipped
    // before any statement.
    if (v.ultimoEntregado > 0)
      dao_.comandoDatos(QStringLiteral("UPDATE SITIOS SET UltimoEntregado = ? WHERE idSyA = ? AND UltimoEntregado < ?"),
                        {static_cast<int32_t>(v.ultimoEntregado), v.idSyA, static_cast<int32_t>(v.ultimoEntregado)});
  }
  t.commit();
}

void RegistroSitiosSQLite::guardarError(const QString& idSyA, const QString& texto) {
  // Replaces any earlier error; only the latest is kept.
  dao_.comandoDatos(QStringLiteral("UPDATE SITIOS SET UltimoError = ? WHERE idSyA = ?"), {texto, idSyA});
}

}  // namespace hub
