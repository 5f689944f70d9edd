/*
 * Stores the register in PostgreSQL through ConexionPG, one statement per operation with numbered
 * parameters passed as text. Rows are read by column position, so kColumnasSitio and
 * kColumnasOperador must list columns in the order leerSitio and leerOperador read them. Site
 * identifiers are compared with upper() on both sides, so lookups ignore case. Times are ISO 8601
 * UTC strings in one format, which sort in time order as text, and anotarVistos compares them that
 * way.
 */
#include "hub/registro_sitios_postgres.h"

#include <QDateTime>
#include <algorithm>

#include "hub/conexion_pg.h"

namespace hub {

namespace {

QString ahora() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

const QString kColumnasSitio = QStringLiteral(
    "id, idSyA, Nombre, Clave, Revocado, Creado, UltimaPeticion, UltimaDireccion, UltimoError, UltimoEntregado");
const QString kColumnasOperador = QStringLiteral("id, Nombre, Clave, Revocado, Creado");

// The site's columns start at column c0.
SitioHub leerSitio(const ResultadoPG& r, int f, int c0 = 0) {
  SitioHub s;
  s.id = r.entero(f, c0);
  s.idSyA = r.texto(f, c0 + 1);
  s.nombre = r.texto(f, c0 + 2);
  s.clave = r.texto(f, c0 + 3);
  // Revocado is an integer column; any non-zero value counts as revoked.
  s.revocado = r.entero(f, c0 + 4) != 0;
  s.creado = r.texto(f, c0 + 5);
  s.ultimaPeticion = r.texto(f, c0 + 6);
  s.ultimaDireccion = r.texto(f, c0 + 7);
  s.ultimoError = r.texto(f, c0 + 8);
  s.ultimoEntregado = r.entero(f, c0 + 9);
  return s;
}

OperadorHub leerOperador(const ResultadoPG& r, int f) {
  OperadorHub o;
  o.id = r.entero(f, 0);
  o.nombre = r.texto(f, 1);
  o.clave = r.texto(f, 2);
  o.revocado = r.entero(f, 3) != 0;
  o.creado = r.texto(f, 4);
  return o;
}

}  // namespace

qint64 RegistroSitiosPostgres::insertarSitio(const QString& idSyA, const QString& nombre, const QString& hash) {
  // A null name is written as an empty string; RETURNING gives the new id in the same statement.
  return conn_
      .ejecutar(QStringLiteral("INSERT INTO SITIOS (idSyA, Nombre, Clave, Creado) VALUES ($1, $2, $3, $4) RETURNING id"),
                {idSyA, nombre.isNull() ? QStringLiteral("") : nombre, hash, ahora()})
      .entero(0, 0);
}

QList<SitioHub> RegistroSitiosPostgres::sitios() {
  const ResultadoPG r = conn_.ejecutar(QStringLiteral("SELECT %1 FROM SITIOS ORDER BY id").arg(kColumnasSitio));
  QList<SitioHub> lista;
  for (int f = 0; f < r.filas(); ++f) lista << leerSitio(r, f);
  return lista;
}

std::optional<SitioHub> RegistroSitiosPostgres::buscarSitio(const QString& idSyA) {
  const ResultadoPG r =
      conn_.ejecutar(QStringLiteral("SELECT %1 FROM SITIOS WHERE upper(idSyA) = upper($1)").arg(kColumnasSitio), {idSyA});
  if (r.filas() == 0) return std::nullopt;
  return leerSitio(r, 0);
}

RegistroSitios::ConsultaSitio RegistroSitiosPostgres::consultarSitio(const QString& idSyA) {
  // RIGHT JOIN against a one-row table always yields at least one row even when no site matches:
  // the EXISTS flag first, then the site's columns, all NULL without a match.
  const ResultadoPG r = conn_.ejecutar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM SITIOS), s.* FROM (SELECT %1 FROM SITIOS "
                                                      "WHERE upper(idSyA) = upper($1)) AS s RIGHT JOIN (SELECT 1) AS u ON true")
                                           .arg(kColumnasSitio),
                                       {idSyA});
  ConsultaSitio c;
  // The flag is read as text, where a PostgreSQL true is "t".
  c.haySitios = r.texto(0, 0) == QLatin1String("t");
  // The site's columns follow the first one.
  if (!r.nulo(0, 1)) c.sitio = leerSitio(r, 0, 1);
  return c;
}

bool RegistroSitiosPostgres::revocarSitio(qint64 id) {
  // The row stays with an empty hash, so haySitios remains true; no affected row means no such id.
  return conn_.ejecutar(QStringLiteral("UPDATE SITIOS SET Clave = '', Revocado = 1 WHERE id = $1"), {QString::number(id)})
             .afectadas() > 0;
}

bool RegistroSitiosPostgres::cambiarClaveSitio(qint64 id, const QString& hash) {
  // Setting Revocado back to 0 is what lets rotation revive a revoked site.
  return conn_.ejecutar(QStringLiteral("UPDATE SITIOS SET Clave = $1, Revocado = 0 WHERE id = $2"), {hash, QString::number(id)})
             .afectadas() > 0;
}

// Asks for at most one row instead of counting the table.
bool RegistroSitiosPostgres::haySitios() { return conn_.ejecutar(QStringLiteral("SELECT id FROM SITIOS LIMIT 1")).filas() > 0; }

qint64 RegistroSitiosPostgres::insertarOperador(const QString& nombre, const std::function<QString(qint64 id)>& hashPara) {
  // The number comes from the sequence first, so that the row is written once, whole.
  const qint64 nuevo = conn_.ejecutar(QStringLiteral("SELECT nextval(pg_get_serial_sequence('operadores', 'id'))")).entero(0, 0);
  // OVERRIDING SYSTEM VALUE allows the explicit id drawn from the sequence; hashPara runs before
  // this statement, with that id.
  conn_.ejecutar(QStringLiteral("INSERT INTO OPERADORES (id, Nombre, Clave, Creado) OVERRIDING SYSTEM VALUE VALUES ($1, $2, $3, $4)"),
                 {QString::number(nuevo), nombre.isNull() ? QStringLiteral("") : nombre, hashPara(nuevo), ahora()});
  return nuevo;
}

QList<OperadorHub> RegistroSitiosPostgres::operadores() {
  const ResultadoPG r = conn_.ejecutar(QStringLiteral("SELECT %1 FROM OPERADORES ORDER BY id").arg(kColumnasOperador));
  QList<OperadorHub> lista;
  for (int f = 0; f < r.filas(); ++f) lista << leerOperador(r, f);
  return lista;
}

bool RegistroSitiosPostgres::revocarOperador(qint64 id) {
  return conn_.ejecutar(QStringLiteral("UPDATE OPERADORES SET Clave = '', Revocado = 1 WHERE id = $1"), {QString::number(id)})
             .afectadas() > 0;
}

std::optional<OperadorHub> RegistroSitiosPostgres::buscarOperador(qint64 id) {
  // Revoked operators are filtered out here, so operadorDeClave returns nothing for them.
  const ResultadoPG r = conn_.ejecutar(
      QStringLiteral("SELECT %1 FROM OPERADORES WHERE id = $1 AND Revocado = 0").arg(kColumnasOperador), {QString::number(id)});
  if (r.filas() == 0) return std::nullopt;
  return leerOperador(r, 0);
}

void RegistroSitiosPostgres::anotarVistos(const QList<VistoSitio>& vistos) {
  // One statement for all of them, in the order of the identifiers, so that two hubs writing
  // their notes at once take the rows' locks in the same order. Later notes of another hub
  // are not taken back.
  QList<VistoSitio> orden = vistos;
  // Sorting by the upper-cased identifier matches the upper() comparison of the WHERE clause.
  std::sort(orden.begin(), orden.end(),
            [](const VistoSitio& a, const VistoSitio& b) { return a.idSyA.toUpper() < b.idSyA.toUpper(); });
  // The four lists go as parallel arrays that unnest pairs back up by position, so each entry adds
  // one item to every list.
  QStringList ids, horas, direcciones, entregados;
  for (const VistoSitio& v : orden) {
    ids << v.idSyA;
    horas << v.hora;
    direcciones << v.direccion;
    entregados << QString::number(v.ultimoEntregado);
  }
  // Time and address change only when the new time is later as text: an empty hora never is, and a
  // NULL stored time makes the test NULL, so nothing changes. GREATEST keeps the higher delivered
  // id, so a stored 40 against 35 stays 40, and 0 changes nothing.
  conn_.ejecutar(
      QStringLiteral("UPDATE SITIOS AS s SET "
                     "UltimaPeticion = CASE WHEN v.hora > s.UltimaPeticion THEN v.hora ELSE s.UltimaPeticion END, "
                     "UltimaDireccion = CASE WHEN v.hora > s.UltimaPeticion THEN v.direccion ELSE s.UltimaDireccion END, "
                     "UltimoEntregado = GREATEST(s.UltimoEntregado, v.entregado) "
                     "FROM unnest($1::text[], $2::text[], $3::text[], $4::bigint[]) AS v(id, hora, direccion, entregado) "
                     "WHERE upper(s.idSyA) = upper(v.id)"),
      {ConexionPG::arreglo(ids), ConexionPG::arreglo(horas), ConexionPG::arreglo(direcciones), ConexionPG::arreglo(entregados)});
}

void RegistroSitiosPostgres::guardarError(const QString& idSyA, const QString& texto) {
  // Replaces any earlier error; only the latest is kept.
  conn_.ejecutar(QStringLiteral("UPDATE SITIOS SET UltimoError = $1 WHERE upper(idSyA) = upper($2)"), {texto, idSyA});
}

}  // namespace hub
