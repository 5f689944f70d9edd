#include "hub/registro_sitios.h"

#include <QDateTime>

#include "apply/consulta_datos.h"
#include "core/conversiones.h"
#include "core/errores.h"
#include "db/crear_base.h"
#include "hub/claves_hub.h"

namespace hub {

namespace {

const char* const kTablas[] = {
    "CREATE TABLE IF NOT EXISTS SITIOS ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " idSyA TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " Nombre TEXT NOT NULL DEFAULT '',"
    " Clave TEXT NOT NULL DEFAULT '',"
    " Revocado INTEGER NOT NULL DEFAULT 0,"
    " Creado TEXT NOT NULL,"
    " UltimaPeticion TEXT NOT NULL DEFAULT '',"
    " UltimaDireccion TEXT NOT NULL DEFAULT '',"
    " UltimoError TEXT NOT NULL DEFAULT '',"
    " UltimoEntregado INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS OPERADORES ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " Nombre TEXT NOT NULL DEFAULT '',"
    " Clave TEXT NOT NULL DEFAULT '',"
    " Revocado INTEGER NOT NULL DEFAULT 0,"
    " Creado TEXT NOT NULL)",
};

// Longer error texts are cut: the status page shows one line per site.
constexpr int kLargoError = 300;

QString ahora() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

QString texto(const db::RecordsetPtr& rs, const char* campo) {
  const Variant v = rs->value(QString::fromLatin1(campo));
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
  return vb::CLng(dao.Query(QStringLiteral("SELECT last_insert_rowid() AS nuevo"))->value(QStringLiteral("nuevo")));
}

}  // namespace

RegistroSitios::RegistroSitios(DAO_Conexion& dao) : dao_(dao) {
  for (const char* sql : kTablas) dao_.comando(QString::fromLatin1(sql));
}

QString RegistroSitios::agregarSitio(const QString& cliente, const QString& sucursal, const QString& nombre, qint64* id) {
  const QString idSyA = db::normalizarCodigoCliente(cliente) + db::normalizarCodigoSucursal(sucursal);
  if (buscarSitio(idSyA))
    errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("site %1 is already registered").arg(idSyA));
  const QString clave = nuevaClave();
  dao_.comandoDatos(QStringLiteral("INSERT INTO SITIOS (idSyA, Nombre, Clave, Creado) VALUES (?, ?, ?, ?)"),
                    {idSyA, nombre, hashClave(clave), ahora()});
  if (id) *id = ultimoId(dao_);
  return clave;
}

QList<SitioHub> RegistroSitios::sitios() {
  QList<SitioHub> lista;
  for (db::RecordsetPtr rs = dao_.Query(QStringLiteral("SELECT * FROM SITIOS ORDER BY id")); !rs->eof(); rs->moveNext())
    lista << leerSitio(rs);
  return lista;
}

std::optional<SitioHub> RegistroSitios::buscarSitio(const QString& idSyA) {
  db::RecordsetPtr rs = consultaDatos(dao_, QStringLiteral("SELECT * FROM SITIOS WHERE idSyA = ?"), {idSyA});
  if (DAO_Conexion::RsVacio(rs)) return std::nullopt;
  return leerSitio(rs);
}

bool RegistroSitios::revocarSitio(qint64 id) {
  return dao_.comando(QStringLiteral("UPDATE SITIOS SET Clave = '', Revocado = 1 WHERE id = ?"),
                      {static_cast<int32_t>(id)}) > 0;
}

QString RegistroSitios::rotarSitio(qint64 id) {
  const QString clave = nuevaClave();
  if (dao_.comandoDatos(QStringLiteral("UPDATE SITIOS SET Clave = ?, Revocado = 0 WHERE id = ?"),
                        {hashClave(clave), static_cast<int32_t>(id)}) == 0)
    errores::lanzar(errores::kElementoNoEncontrado, QStringLiteral("no site with id %1").arg(id));
  return clave;
}

bool RegistroSitios::haySitios() {
  return !DAO_Conexion::RsVacio(dao_.Query(QStringLiteral("SELECT id FROM SITIOS LIMIT 1")));
}

QString RegistroSitios::agregarOperador(const QString& nombre, qint64* id) {
  Transaccion t(dao_);
  dao_.comandoDatos(QStringLiteral("INSERT INTO OPERADORES (Nombre, Creado) VALUES (?, ?)"), {nombre, ahora()});
  const qint64 nuevo = ultimoId(dao_);
  const QString clave = QString::number(nuevo) + QLatin1Char('.') + nuevaClave();
  dao_.comandoDatos(QStringLiteral("UPDATE OPERADORES SET Clave = ? WHERE id = ?"),
                    {hashClave(clave), static_cast<int32_t>(nuevo)});
  t.commit();
  if (id) *id = nuevo;
  return clave;
}

QList<OperadorHub> RegistroSitios::operadores() {
  QList<OperadorHub> lista;
  for (db::RecordsetPtr rs = dao_.Query(QStringLiteral("SELECT * FROM OPERADORES ORDER BY id")); !rs->eof(); rs->moveNext())
    lista << leerOperador(rs);
  return lista;
}

bool RegistroSitios::revocarOperador(qint64 id) {
  return dao_.comando(QStringLiteral("UPDATE OPERADORES SET Clave = '', Revocado = 1 WHERE id = ?"),
                      {static_cast<int32_t>(id)}) > 0;
}

std::optional<OperadorHub> RegistroSitios::operadorDeClave(const QString& clave) {
  const qsizetype punto = clave.indexOf(QLatin1Char('.'));
  bool ok = punto > 0 && punto <= 9;
  const qint64 id = ok ? clave.left(punto).toLongLong(&ok) : 0;
  if (!ok || id <= 0) return std::nullopt;
  db::RecordsetPtr rs = dao_.Query(QStringLiteral("SELECT * FROM OPERADORES WHERE id = ? AND Revocado = 0"),
                                   {static_cast<int32_t>(id)});
  if (DAO_Conexion::RsVacio(rs)) return std::nullopt;
  return leerOperador(rs);
}

void RegistroSitios::anotarPeticion(const QString& idSyA, const QString& direccion) {
  dao_.comandoDatos(QStringLiteral("UPDATE SITIOS SET UltimaPeticion = ?, UltimaDireccion = ? WHERE idSyA = ?"),
                    {ahora(), direccion, idSyA});
}

void RegistroSitios::anotarError(const QString& idSyA, const QString& error) {
  dao_.comandoDatos(QStringLiteral("UPDATE SITIOS SET UltimoError = ? WHERE idSyA = ?"),
                    {QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC: '")) +
                         error.left(kLargoError),
                     idSyA});
}

void RegistroSitios::anotarEntrega(const QString& idSyA, qint64 ultimoIdHub) {
  dao_.comandoDatos(QStringLiteral("UPDATE SITIOS SET UltimoEntregado = ? WHERE idSyA = ? AND UltimoEntregado < ?"),
                    {static_cast<int32_t>(ultimoIdHub), idSyA, static_cast<int32_t>(ultimoIdHub)});
}

}  // namespace hub
