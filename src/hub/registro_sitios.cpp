/*
 * Keeps the rules shared by every store of the register: the site identifier, new keys and their
 * hashes, and UTC stamps on what is noted. Stores supply the storage through the protected virtual
 * steps. A new key goes back in clear only to the caller; the store receives only hashClave's
 * result.
 */
#include "hub/registro_sitios.h"

#include <QDateTime>

#include "core/errores.h"
#include "db/crear_base.h"
#include "hub/claves_hub.h"

namespace hub {

namespace {

// Longer error texts are cut: the status page shows one line per site.
constexpr int kLargoError = 300;

}  // namespace

QString RegistroSitios::agregarSitio(const QString& cliente, const QString& sucursal, const QString& nombre, qint64* id) {
  // The identifier is the normalized client code followed by the normalized branch code; a site
  // already found under it raises an error before any key is made.
  const QString idSyA = db::normalizarCodigoCliente(cliente) + db::normalizarCodigoSucursal(sucursal);
  if (buscarSitio(idSyA))
    errores::lanzar(errores::kTiposIncompatibles, QStringLiteral("site %1 is already registered").arg(idSyA));
  const QString clave = nuevaClave();
  const qint64 nuevo = insertarSitio(idSyA, nombre, hashClave(clave));
  if (id) *id = nuevo;
  return clave;
}

QString RegistroSitios::rotarSitio(qint64 id) {
  const QString clave = nuevaClave();
  // Both stores also clear Revocado here, so a revoked site becomes active again with the new key.
  if (!cambiarClaveSitio(id, hashClave(clave)))
    errores::lanzar(errores::kElementoNoEncontrado, QStringLiteral("no site with id %1").arg(id));
  return clave;
}

QString RegistroSitios::agregarOperador(const QString& nombre, qint64* id) {
  QString clave;
  // The key needs the operator's number, known only during the insert, so the store calls back
  // with it: operator 7 gets "7." followed by a fresh key, and that whole text is hashed.
  const qint64 nuevo = insertarOperador(nombre, [&clave](qint64 n) {
    clave = QString::number(n) + QLatin1Char('.') + nuevaClave();
    return hashClave(clave);
  });
  if (id) *id = nuevo;
  return clave;
}

std::optional<OperadorHub> RegistroSitios::operadorDeClave(const QString& clave) {
  const qsizetype punto = clave.indexOf(QLatin1Char('.'));
  // The number before the first dot must be 1 to 9 characters and parse as a positive integer, or
  // no lookup is made: "12.x" looks up operator 12, while ".x", "0.x" or a key without a dot give
  // nothing.
  bool ok = punto > 0 && punto <= 9;
  const qint64 id = ok ? clave.left(punto).toLongLong(&ok) : 0;
  if (!ok || id <= 0) return std::nullopt;
  return buscarOperador(id);
}

void RegistroSitios::anotarPeticion(const QString& idSyA, const QString& direccion) {
  anotarVistos({VistoSitio{idSyA, QDateTime::currentDateTimeUtc().toString(Qt::ISODate), direccion, 0}});
}

void RegistroSitios::anotarEntrega(const QString& idSyA, qint64 ultimoIdHub) {
  // Empty time and address make the store skip the request part and only raise the delivered id.
  anotarVistos({VistoSitio{idSyA, QString(), QString(), ultimoIdHub}});
}

void RegistroSitios::anotarError(const QString& idSyA, const QString& error) {
  // The UTC prefix is added in front, and only the error text is cut to kLargoError characters.
  guardarError(idSyA, QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC: '")) +
                          error.left(kLargoError));
}

}  // namespace hub
