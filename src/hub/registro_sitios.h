// RegistroSitios: the hub's register of the sites allowed to sync and of the operators
// allowed to send records and read the status, with what the hub last saw of each site.
// Keys are stored only as Argon2id hashes; a new key is returned once, when it is made.
//
// Site keys are looked up by the site identifier the request names; an operator key starts
// with the operator's number and a dot ("7.xxxx"), so that one hash is checked per request.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "db/dao_conexion.h"

namespace hub {

struct SitioHub {
  qint64 id = 0;
  QString idSyA;          // client code + branch code
  QString nombre;
  QString clave;          // the Argon2id hash; empty once revoked
  bool revocado = false;
  QString creado;         // UTC, ISO 8601
  QString ultimaPeticion; // UTC, ISO 8601; empty before the first request
  QString ultimaDireccion;
  QString ultimoError;    // what went wrong last, after its UTC time; empty when nothing did
  qint64 ultimoEntregado = 0;  // the highest hub id handed to the site in a fetch
};

struct OperadorHub {
  qint64 id = 0;
  QString nombre;
  QString clave;          // the Argon2id hash; empty once revoked
  bool revocado = false;
  QString creado;
};

class RegistroSitios {
 public:
  // Creates the register's tables in the database of dao when they are missing.
  explicit RegistroSitios(DAO_Conexion& dao);

  // Registers the site CLIENT + BRANCH (codes as the agent's database stores them) and
  // returns its key. Raises ErrorVB (13) for a bad code or a site already registered.
  QString agregarSitio(const QString& cliente, const QString& sucursal, const QString& nombre, qint64* id = nullptr);
  QList<SitioHub> sitios();
  std::optional<SitioHub> buscarSitio(const QString& idSyA);
  // Revoking keeps the site in the register (so the hub stays in secure mode) without a
  // key: its requests are refused until the key is rotated. False for an unknown id.
  bool revocarSitio(qint64 id);
  // A new key for the site, which replaces (and so revokes) the old one. Raises ErrorVB
  // (3265) for an unknown id.
  QString rotarSitio(qint64 id);
  // True once any site has been registered, revoked ones included.
  bool haySitios();

  QString agregarOperador(const QString& nombre, qint64* id = nullptr);
  QList<OperadorHub> operadores();
  bool revocarOperador(qint64 id);
  // The operator whose number the key starts with, if any; the caller checks the key
  // against its hash.
  std::optional<OperadorHub> operadorDeClave(const QString& clave);

  // What the hub saw: the time and address of a site's last request, its last error.
  void anotarPeticion(const QString& idSyA, const QString& direccion);
  void anotarError(const QString& idSyA, const QString& error);
  void anotarEntrega(const QString& idSyA, qint64 ultimoIdHub);

 private:
  DAO_Conexion& dao_;
};

}  // namespace hub
